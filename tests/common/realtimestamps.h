// Differences of readings of the system's real-time clock, for checks of stamps.
#pragma once

#include <ctime>

namespace kv::test {

// Seconds from one reading of CLOCK_REALTIME to a later one (negative when it is earlier).
inline double secondsBetween(const timespec &from, const timespec &to)
{
    return static_cast<double>(to.tv_sec - from.tv_sec)
        + static_cast<double>(to.tv_nsec - from.tv_nsec) * 1e-9;
}

} // namespace kv::test
