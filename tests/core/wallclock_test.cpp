// The local clock rule: one conversion from a moment of the system's real-time clock to
// the local date, time and offset, used alike for readings taken now and for moments a
// device stamped.
#include "core/wallclock.h"
#include "tests/common/casename.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

using kv::ClockReading;
using kv::LocalDateTime;

// Sets the process's time zone rules for one test and puts the old ones back.
class ZoneRules final
{
public:
    explicit ZoneRules(const char *zone)
    {
        if (const char *old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneRules()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ZoneRules(const ZoneRules &) = delete;
    ZoneRules &operator=(const ZoneRules &) = delete;

private:
    std::optional<std::string> m_old;
};

constexpr const char *Utc = "UTC0";
constexpr const char *India = "<+0530>-5:30"; // no summer time, a half-hour offset
constexpr const char *CentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

struct ZoneCase
{
    const char *name;
    const char *zone;
    timespec realTime;
    LocalDateTime expected;
};

class LocalClockRuleTest : public ::testing::TestWithParam<ZoneCase>
{ };

TEST_P(LocalClockRuleTest, GivesTheExactLocalFieldsOfTheMoment)
{
    const ZoneCase &c = GetParam();
    const ZoneRules rules(c.zone);
    EXPECT_EQ(kv::localDateTimeAt(c.realTime), c.expected);
    const ClockReading timeOfDay { c.expected.hour, c.expected.minute, c.expected.second,
                                   c.expected.millisecond };
    EXPECT_EQ(kv::clockReadingAt(c.realTime), timeOfDay);
    kv::SystemWallClock clock;
    EXPECT_EQ(clock.readingOf(c.realTime), timeOfDay) << "a stamp reads by the same rule";
}

INSTANTIATE_TEST_SUITE_P(
    Moments, LocalClockRuleTest,
    ::testing::Values(ZoneCase { "EpochUtc", Utc, { 0, 0 }, { 1970, 1, 1, 0, 0, 0, 0, 0 } },
                      // The last nanosecond of a millisecond stays in it, also before midnight.
                      ZoneCase { "LastNanosecondBeforeMidnightUtc",
                                 Utc,
                                 { 86'399, 999'999'999 },
                                 { 1970, 1, 1, 23, 59, 59, 999, 0 } },
                      ZoneCase { "MidnightUtc", Utc, { 86'400, 0 }, { 1970, 1, 2, 0, 0, 0, 0, 0 } },
                      ZoneCase { "JustUnderAMillisecondUtc",
                                 Utc,
                                 { 1'699'986'599, 999'999 },
                                 { 2023, 11, 14, 18, 29, 59, 0, 0 } },
                      ZoneCase { "BeforeLocalMidnightHalfHourZone",
                                 India,
                                 { 1'699'986'599, 999'000'000 },
                                 { 2023, 11, 14, 23, 59, 59, 999, 330 } },
                      ZoneCase { "LocalMidnightHalfHourZone",
                                 India,
                                 { 1'699'986'600, 0 },
                                 { 2023, 11, 15, 0, 0, 0, 0, 330 } },
                      ZoneCase { "BeforeSpringSwitch",
                                 CentralEurope,
                                 { 1'711'846'799, 500'000'000 },
                                 { 2024, 3, 31, 1, 59, 59, 500, 60 } },
                      ZoneCase { "SpringSwitchSkipsAnHour",
                                 CentralEurope,
                                 { 1'711'846'800, 0 },
                                 { 2024, 3, 31, 3, 0, 0, 0, 120 } },
                      ZoneCase { "BeforeAutumnSwitch",
                                 CentralEurope,
                                 { 1'729'990'799, 250'000'000 },
                                 { 2024, 10, 27, 2, 59, 59, 250, 120 } },
                      ZoneCase { "AutumnSwitchRepeatsAnHour",
                                 CentralEurope,
                                 { 1'729'990'800, 0 },
                                 { 2024, 10, 27, 2, 0, 0, 0, 60 } }),
    kv::test::CaseName());

// The remembered second gives the same fields as reading the rules each time: within a
// second, at the next, going back, and across both switches of summer time.
TEST_P(LocalClockRuleTest, RememberedSecondGivesTheSameFields)
{
    const ZoneCase &c = GetParam();
    const ZoneRules rules(c.zone);
    kv::LocalTimeCache cache;
    const time_t s = c.realTime.tv_sec;
    const std::vector<timespec> moments = {
        c.realTime,
        { s, 0 },
        { s, 999'999'999 },
        { s + 1, 1'000'000 },
        { s - 1, 500'000'000 },
        { s - 1, 0 },
        c.realTime,
        { s + 3600, 7'000'000 },
        { s - 3600, 0 },
    };
    for (const timespec &moment : moments)
        EXPECT_EQ(cache.at(moment), kv::localDateTimeAt(moment))
            << moment.tv_sec << " s " << moment.tv_nsec << " ns";
}

TEST(SystemWallClockTest, ReadsNowByTheSameRule)
{
    // A half-hour zone: a reading in UTC or at whole hours off would differ.
    const ZoneRules rules(India);
    kv::SystemWallClock clock;
    // The clock may pass a millisecond between the readings; try until it did not.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const timespec before = kv::systemRealTime();
        const ClockReading reading = clock.now();
        const timespec after = kv::systemRealTime();
        if (kv::clockReadingAt(before) != kv::clockReadingAt(after))
            continue;
        EXPECT_EQ(reading, kv::clockReadingAt(before));
        const LocalDateTime local = kv::systemLocalDateTime();
        EXPECT_EQ(local.utcOffsetMinutes, 330);
        return;
    }
    FAIL() << "the clock never stood still for a millisecond";
}

} // namespace
