// Clock times from readings, and the system's local wall clock.
#include "core/wallclock.h"

#include <ctime>

namespace kv {

double clockTimeOf(const ClockReading &reading)
{
    // The order of the additions is part of the contract: differentials are compared
    // against thresholds to the last bit, so the same reading must give the same double.
    double t = reading.millisecond / 1000.0;
    t = t + reading.second;
    t = t + reading.minute * 60.0;
    t = t + reading.hour * 3600.0;
    return t;
}

ClockReading SystemWallClock::now()
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    // localtime_r loads the zone rules once and keeps them; it is safe to call from the
    // controller binding's thread while the window thread reads the clock too.
    tm local {};
    const time_t seconds = ts.tv_sec;
    if (localtime_r(&seconds, &local) == nullptr)
        return {};
    ClockReading reading;
    reading.hour = local.tm_hour;
    reading.minute = local.tm_min;
    reading.second = local.tm_sec;
    reading.millisecond = static_cast<int>(ts.tv_nsec / 1'000'000);
    return reading;
}

} // namespace kv
