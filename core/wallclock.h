// The local wall clock as the timing core sees it: one reading split into fields.
#pragma once

#include <cstdint>
#include <ctime>
#include <mutex>

namespace kv {

// Time of day from one reading of the local wall clock; the date is not used.
struct ClockReading
{
    int hour = 0; // 0..23
    int minute = 0; // 0..59
    int second = 0; // 0..59 (60 on a leap second is passed through)
    int millisecond = 0; // 0..999
    friend bool operator==(const ClockReading &, const ClockReading &) = default;
};

// A local wall-clock reading with its date and offset, for records that outlive a day.
struct LocalDateTime
{
    int year = 1970;
    int month = 1; // 1..12
    int day = 1; // 1..31
    int hour = 0; // 0..23
    int minute = 0;
    int second = 0; // 0..60
    int millisecond = 0; // 0..999
    int utcOffsetMinutes = 0; // local time minus UTC, e.g. +60 in Central European winter time
    friend bool operator==(const LocalDateTime &, const LocalDateTime &) = default;
};

// The local date and time at a moment of the system's real-time clock (CLOCK_REALTIME),
// by the system's local time rules; the milliseconds are truncated, never rounded up into
// the next second. Thread-safe. Every reading of the system clock, taken now or stamped
// by a device, goes through here, so both give the same fields for the same moment.
LocalDateTime localDateTimeAt(const timespec &realTime);

// The time of day of localDateTimeAt(realTime).
ClockReading clockReadingAt(const timespec &realTime);

// localDateTimeAt, remembering the last second's local date and time: a flood reads the
// clock hundreds of thousands of times a second, and the offset from UTC changes only from
// one second to another. Thread-safe.
class LocalTimeCache final
{
public:
    LocalDateTime at(const timespec &realTime);

private:
    std::mutex m_mutex;
    bool m_valid = false;
    time_t m_second = 0;
    LocalDateTime m_local;
};

// CLOCK_REALTIME now.
timespec systemRealTime();

// The system's local date and time now. Thread-safe.
LocalDateTime systemLocalDateTime();

// Seconds since local midnight: ((ms / 1000 + s) + min * 60) + h * 3600, in that order.
double clockTimeOf(const ClockReading &reading);

// A clock time, or a difference of clock times, in whole milliseconds, rounded to the
// nearest. Clock times hold whole milliseconds, but as sums of doubles; two of them a
// given number of milliseconds apart differ by slightly more or less at different times
// of day, so whatever is compared or shown is taken in whole milliseconds. `seconds` must
// be finite and well within a year.
std::int64_t wholeMilliseconds(double seconds);

// Source of readings. Thread-safe implementations may be read from any thread.
class WallClock
{
public:
    virtual ~WallClock() = default;
    // The reading now.
    virtual ClockReading now() = 0;
    // The reading this clock gives for a moment of the system's real-time clock that a
    // source stamped, e.g. when an edge reached the kernel, by the same rule as now().
    virtual ClockReading readingOf(const timespec &realTime) = 0;
};

// The system's local wall clock, read without touching the time zone database per call.
class SystemWallClock final : public WallClock
{
public:
    ClockReading now() override;
    ClockReading readingOf(const timespec &realTime) override;

private:
    LocalTimeCache m_local;
};

} // namespace kv
