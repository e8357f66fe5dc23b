// The clock the timing core reads for key events, which gives a key release held back by
// the release filter (ui/keyrepeat.h) the time it arrived.
#pragma once

#include "core/wallclock.h"
#include "ui/keyrepeat/keyrepeat.h"

#include <functional>
#include <optional>
#include <thread>

namespace kv {

// The given clock, except that the first reading on the creating (window) thread inside
// withArrival() is the time a key release arrived: a release let through late keeps the
// time it came. Thread-safe as the given clock is; other threads always read the given
// clock.
class KeyArrivalClock final : public WallClock, public ReleaseArrival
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

    // A held release is handled withArrival() of the time it came.
    Handling releaseArrived() override;

private:
    WallClock &m_clock;
    const std::thread::id m_windowThread;
    std::optional<ClockReading> m_arrival; // touched on the window thread only
};

} // namespace kv
