// A wall clock the test sets to exact times of day, safe to read from any thread.
#pragma once

#include "core/wallclock.h"

#include <atomic>
#include <cmath>
#include <ctime>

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

// The same for a time of day in seconds, to the nearest millisecond: 50.3 is 00:00:50.300.
inline kv::ClockReading readingAtSeconds(double secondsOfDay)
{
    return readingAt(static_cast<int>(std::lround(secondsOfDay * 1000.0)));
}

// Reads as the time the test set last (00:01:40.000 until then) and counts its readings.
// A source's stamp reads as the set time too, so a test sets the time of an edge before
// the edge is sent.
class SettableClock final : public kv::WallClock
{
public:
    kv::ClockReading now() override
    {
        ++m_reads;
        return readingAt(m_millisecondsOfDay.load());
    }
    kv::ClockReading readingOf(const timespec &) override { return now(); }
    void setMilliseconds(int millisecondsOfDay) { m_millisecondsOfDay = millisecondsOfDay; }
    void setSeconds(double secondsOfDay)
    {
        m_millisecondsOfDay = static_cast<int>(std::lround(secondsOfDay * 1000.0));
    }
    int reads() const { return m_reads.load(); }

private:
    std::atomic<int> m_millisecondsOfDay { 100'000 };
    std::atomic<int> m_reads { 0 };
};

} // namespace kv::test
