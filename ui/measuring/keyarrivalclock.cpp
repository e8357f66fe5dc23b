// Key events read the clock at their arrival, even when handled later.
#include "ui/measuring/keyarrivalclock.h"

#include <utility>

namespace kv {

KeyArrivalClock::KeyArrivalClock(WallClock &clock)
    : m_clock(clock)
    , m_windowThread(std::this_thread::get_id())
{
}

ClockReading KeyArrivalClock::now()
{
    if (std::this_thread::get_id() == m_windowThread && m_arrival)
        return *std::exchange(m_arrival, std::nullopt);
    return m_clock.now();
}

void KeyArrivalClock::withArrival(const ClockReading &arrival, const std::function<void()> &handle)
{
    // Nested inside the core's message pump, the outer release's reading is taken by now;
    // whatever this one leaves untaken is not for the code after it.
    const auto outer = std::exchange(m_arrival, arrival);
    handle();
    m_arrival = outer;
}

ReleaseArrival::Handling KeyArrivalClock::releaseArrived()
{
    return [this, arrival = arrivalNow()](const std::function<void()> &handle) {
        withArrival(arrival, handle);
    };
}

} // namespace kv
