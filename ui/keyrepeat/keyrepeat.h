// Telling the key releases of auto-repeat from real ones, so that a held key gives many
// key-downs and exactly one key-up, at the moment it is let go. Shared by the program's
// windows and the simulator's window; it needs Qt's GUI module and nothing of ours.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QKeyEvent;

namespace kv {

// Asks the X server not to send this program a release for each auto-repeat of a held key
// (its keyboard extension's detectable auto-repeat, on the program's own connection).
// Returns whether the server agreed; does nothing, and returns false, elsewhere than on X
// or when the server lacks the extension. Call once, after creating the application.
bool requestDetectableAutoRepeat();
// Whether the X server was asked for it and agreed.
bool hasDetectableAutoRepeat();

// Told by the release filter below when a release arrives and is held back, so that whoever
// times key events can time it by its arrival rather than by when it is let through.
class ReleaseArrival
{
public:
    // Runs the handling of a release let through (`handle`) as at the moment it arrived.
    using Handling = std::function<void(const std::function<void()> &handle)>;
    // Called as a release arrives, before it is held back.
    virtual Handling releaseArrived() = 0;

protected:
    ~ReleaseArrival() = default;
};

// On X, an auto-repeating key sends a release and a press with the same server time for
// every repeat. Qt marks such releases as auto-repeat only when the press has already
// reached it, which often it has not. Installed on the application, this filter
// holds back each key release that reaches a window until the next key event or until
// `hold` passes: a press of the same key with the same server time drops it; anything else
// lets it through first, handled as `arrival` (when given) says.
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

    // Without `arrival`, a release let through is handled as any event is, when it comes.
    explicit RepeatReleaseFilter(ReleaseArrival *arrival = nullptr,
                                 std::chrono::milliseconds hold = DefaultHold);
    ~RepeatReleaseFilter() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void holdEnded();
    void letThrough();

    ReleaseArrival *const m_arrival;
    const std::chrono::milliseconds m_hold;
    QTimer m_timer;
    QElapsedTimer m_heldFor; // since the release arrived
    QElapsedTimer m_armedFor; // since the timer was last started
    QPointer<QObject> m_receiver;
    std::unique_ptr<QKeyEvent> m_held;
    ReleaseArrival::Handling m_heldHandling; // of the held release, from m_arrival
    const QKeyEvent *m_sending = nullptr; // the held release while it is let through
};

} // namespace kv
