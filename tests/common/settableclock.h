// A wall clock the test sets to exact times of day, safe to read from any thread.
#pragma once

#include "core/wallclock.h"

#include <atomic>

namespace kv::test {

// The reading at a time of day given in milliseconds: readingAt(100'039) is 00:01:40.039.
inline kv::ClockReading readingAt(int millisecondsOfDay)
{
    kv::ClockReading r;
    r.hour = millisecondsOfDay / 3'600'000;
    r.minute = millisecondsOfDay / 60'000 % 60;
    r.second = millisecondsOfDay / 1000 % 60;
    r.millisecond = millisecondsOfDay % 1000;
    return r;
}

class SettableClock final : public kv::WallClock
{
public:
    kv::ClockReading now() override { return readingAt(millisecondsOfDay.load()); }
    void setMilliseconds(int millisecondsOfDay_) { millisecondsOfDay = millisecondsOfDay_; }

    std::atomic<int> millisecondsOfDay { 100'000 };
};

} // namespace kv::test
