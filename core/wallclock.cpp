// Clock times from readings, and the system's local wall clock.
#include "core/wallclock.h"

#include <cmath>

namespace kv {

double clockTimeOf(const ClockReading &reading)
{
    // The order of the additions is part of the contract: the journal and the diagnostics
    // grid show these doubles, and the same reading must give the same double.
    double t = reading.millisecond / 1000.0;
    t = t + reading.second;
    t = t + reading.minute * 60.0;
    t = t + reading.hour * 3600.0;
    return t;
}

std::int64_t wholeMilliseconds(double seconds) { return std::llround(seconds * 1000.0); }

LocalDateTime localDateTimeAt(const timespec &realTime)
{
    // localtime_r loads the zone rules once and keeps them; it is safe to call from the
    // controller binding's thread while the window thread reads the clock too.
    tm local {};
    const time_t seconds = realTime.tv_sec;
    if (localtime_r(&seconds, &local) == nullptr)
        return {};
    LocalDateTime reading;
    reading.year = local.tm_year + 1900;
    reading.month = local.tm_mon + 1;
    reading.day = local.tm_mday;
    reading.hour = local.tm_hour;
    reading.minute = local.tm_min;
    reading.second = local.tm_sec;
    reading.millisecond = static_cast<int>(realTime.tv_nsec / 1'000'000);
    reading.utcOffsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
    return reading;
}

ClockReading clockReadingAt(const timespec &realTime)
{
    const LocalDateTime local = localDateTimeAt(realTime);
    return { local.hour, local.minute, local.second, local.millisecond };
}

timespec systemRealTime()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

LocalDateTime systemLocalDateTime() { return localDateTimeAt(systemRealTime()); }

LocalDateTime LocalTimeCache::at(const timespec &realTime)
{
    const std::lock_guard lock(m_mutex);
    if (!m_valid || m_second != realTime.tv_sec) {
        m_local = localDateTimeAt(realTime);
        m_second = realTime.tv_sec;
        m_valid = true;
    }
    LocalDateTime local = m_local;
    local.millisecond = static_cast<int>(realTime.tv_nsec / 1'000'000);
    return local;
}

namespace {

ClockReading timeOfDay(const LocalDateTime &local)
{
    return { local.hour, local.minute, local.second, local.millisecond };
}

} // namespace

ClockReading SystemWallClock::now() { return timeOfDay(m_local.at(systemRealTime())); }

ClockReading SystemWallClock::readingOf(const timespec &realTime)
{
    return timeOfDay(m_local.at(realTime));
}

} // namespace kv
