// Differences of readings of the system's real-time clock, for checks of stamps.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

namespace kv::test {

// Seconds from one reading of CLOCK_REALTIME to a later one (negative when it is earlier).
inline double secondsBetween(const timespec &from, const timespec &to)
{
    return static_cast<double>(to.tv_sec - from.tv_sec)
        + static_cast<double>(to.tv_nsec - from.tv_nsec) * 1e-9;
}

// A reading as whole nanoseconds since the epoch, for exact comparisons.
inline std::int64_t nanosecondsOf(const timespec &t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
inline std::vector<std::int64_t> nanosecondsOf(const std::vector<timespec> &readings)
{
    std::vector<std::int64_t> result;
    for (const timespec &t : readings)
        result.push_back(nanosecondsOf(t));
    return result;
}

} // namespace kv::test
