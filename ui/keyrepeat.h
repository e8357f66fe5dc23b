// Telling the key releases of auto-repeat from real ones, so that a held key gives many
// key-downs and exactly one key-up, at the moment it is let go.
#pragma once

#include "core/wallclock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QKeyEvent;

namespace kv {

// Asks the X server not to send this program a release for each auto-repeat of a held key
// (its keyboard extension's detectable auto-repeat, on the program's own connection).
// Returns whether the server agreed; does nothing, and returns false, elsewhere than on X
// or when the server lacks the extension. Call once, after creating the application.
bool requestDetectableAutoRepeat();
// Whether the X server was asked for it and agreed.
bool hasDetectableAutoRepeat();

// The clock the timing core reads for key events. It is the given clock, except that the
// first reading on the creating (window) thread inside withArrival() is the time a key
// release arrived: a release let through late keeps the time it came. Thread-safe as
// the given clock is; other threads always read the given clock.
class KeyArrivalClock final : public WallClock
{
public:
    explicit KeyArrivalClock(WallClock &clock);

    ClockReading now() override;
    // Controller stamps are read by the given clock's own rule.
    ClockReading readingOf(const timespec &realTime) override
    {
        return m_clock.readingOf(realTime);
    }
    // The given clock now, whatever withArrival() holds: the time a key event arrives.
    ClockReading arrivalNow() { return m_clock.now(); }

    // Runs `handle`; the first reading it takes on this clock on the window thread is
    // `arrival`, later ones read the clock again.
    void withArrival(const ClockReading &arrival, const std::function<void()> &handle);

private:
    WallClock &m_clock;
    const std::thread::id m_windowThread;
    std::optional<ClockReading> m_arrival; // touched on the window thread only
};

// On X, an auto-repeating key sends a release and a press with the same server time for
// every repeat. Qt marks such releases as auto-repeat only when the press has already
// reached it, which often it has not. Installed on the application, this filter
// holds back each key release that reaches a window until the next key event or until
// `hold` passes: a press of the same key with the same server time drops it; anything else
// lets it through first, read by the key clock as the time it arrived.
class RepeatReleaseFilter final : public QObject
{
    Q_OBJECT
public:
    // Long enough for the press that the server sends with the release to be read, short
    // enough not to delay a real release on the readout noticeably.
    static constexpr std::chrono::milliseconds DefaultHold { 40 };
    // A hold that ends late (the window thread was kept from running) is extended by this
    // much at a time, so that a press that came meanwhile is seen first; up to the longest
    // hold.
    static constexpr std::chrono::milliseconds LateTurn { 10 };
    static constexpr std::chrono::milliseconds LongestHold { 500 };

    explicit RepeatReleaseFilter(KeyArrivalClock &clock,
                                 std::chrono::milliseconds hold = DefaultHold);
    ~RepeatReleaseFilter() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void holdEnded();
    void letThrough();

    KeyArrivalClock &m_clock;
    const std::chrono::milliseconds m_hold;
    QTimer m_timer;
    QElapsedTimer m_heldFor; // since the release arrived
    QElapsedTimer m_armedFor; // since the timer was last started
    QPointer<QObject> m_receiver;
    std::unique_ptr<QKeyEvent> m_held;
    ClockReading m_arrival;
    const QKeyEvent *m_sending = nullptr; // the held release while it is let through
};

} // namespace kv
