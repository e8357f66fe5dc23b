// The burst rule of the time slots.
#include "core/timeslots.h"
#include "tests/common/casename.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kv;

namespace {

struct Step
{
    int input;
    EventKind kind;
    double t;
};

struct BurstCase
{
    const char *name;
    std::vector<Step> steps;
    // Expected slots of input 1 afterwards.
    double downTime;
    double downBurstStart;
    double upTime;
    double upBurstStart;
};

class BurstRuleTest : public testing::TestWithParam<BurstCase>
{ };

TEST_P(BurstRuleTest, KeepsTheBurstStart)
{
    kv::TimeSlots slots;
    for (const Step &step : GetParam().steps)
        slots.record(step.input, step.kind, step.t);
    EXPECT_EQ(slots.DownTime[1], GetParam().downTime);
    EXPECT_EQ(slots.DownBurstStart[1], GetParam().downBurstStart);
    EXPECT_EQ(slots.UpTime[1], GetParam().upTime);
    EXPECT_EQ(slots.UpBurstStart[1], GetParam().upBurstStart);
    // Input 1's events never reach input 2's slots, and index 0 stays unused.
    for (std::size_t i : { 0u, 2u }) {
        EXPECT_EQ(slots.DownTime[i], 0.0);
        EXPECT_EQ(slots.DownBurstStart[i], 0.0);
        EXPECT_EQ(slots.UpTime[i], 0.0);
        EXPECT_EQ(slots.UpBurstStart[i], 0.0);
    }
}

constexpr auto D = EventKind::Down;
constexpr auto U = EventKind::Up;

INSTANTIATE_TEST_SUITE_P(
    Sequences, BurstRuleTest,
    testing::Values(
        BurstCase { "FirstDownOpensBurst", { { 1, D, 100.0 } }, 100.0, 100.0, 0, 0 },
        BurstCase { "SpansOfZeroAndHalfKeepStart",
                    { { 1, D, 100.0 }, { 1, D, 100.5 }, { 1, D, 101.6 } },
                    101.6,
                    100.0,
                    0,
                    0 },
        BurstCase { "SpanOverOneOpensNewBurst",
                    { { 1, D, 100.0 }, { 1, D, 100.5 }, { 1, D, 101.6 }, { 1, D, 101.7 } },
                    101.7,
                    101.7,
                    0,
                    0 },
        // More than the differential limit after the burst's opening event, an event opens
        // a new burst even though the burst before it spans nothing.
        BurstCase { "LateSecondEventOpensNewBurst",
                    { { 1, D, 100.0 }, { 1, D, 105.0 } },
                    105.0,
                    105.0,
                    0,
                    0 },
        BurstCase { "ThirdJoinsTheLateSecond",
                    { { 1, D, 100.0 }, { 1, D, 105.0 }, { 1, D, 106.0 } },
                    106.0,
                    105.0,
                    0,
                    0 },
        BurstCase {
            "SecondAtTheLimitJoins", { { 1, D, 100.0 }, { 1, D, 102.0 } }, 102.0, 100.0, 0, 0 },
        BurstCase { "SecondJustBeyondTheLimitOpens",
                    { { 1, D, 100.0 }, { 1, D, 102.001 } },
                    102.001,
                    102.001,
                    0,
                    0 },
        // The burst before the third spans exactly 1.0, not more, but the third comes 2.5
        // after the opening event.
        BurstCase { "LimitCountsFromTheOpeningEvent",
                    { { 1, D, 100.0 }, { 1, D, 101.0 }, { 1, D, 102.5 } },
                    102.5,
                    102.5,
                    0,
                    0 },
        BurstCase { "SpanOfExactlyOneIsNotMore",
                    { { 1, D, 100.0 }, { 1, D, 101.0 }, { 1, D, 101.5 } },
                    101.5,
                    100.0,
                    0,
                    0 },
        BurstCase { "UpFollowsTheSameRule",
                    { { 1, U, 100.0 }, { 1, U, 100.5 }, { 1, U, 101.6 }, { 1, U, 101.7 } },
                    0,
                    0,
                    101.7,
                    101.7 },
        BurstCase { "KindsKeepTheirOwnSlots",
                    { { 1, D, 100.0 }, { 1, U, 100.2 }, { 1, D, 101.9 } },
                    101.9,
                    100.0,
                    100.2,
                    100.2 },
        // Midnight gives 0, which reads as "no time": the next event opens the burst.
        BurstCase { "EventAtMidnightLooksEmpty", { { 1, D, 0.0 }, { 1, D, 0.5 } }, 0.5, 0.5, 0, 0 },
        // Inputs other than 1 and 2 have no slots at all.
        BurstCase { "OtherInputsChangeNothing",
                    { { 0, D, 100.0 }, { 3, D, 100.0 }, { -1, U, 100.0 } },
                    0,
                    0,
                    0,
                    0 }),
    kv::test::CaseName());

TEST(TimeSlots, ClearEmptiesAllEight)
{
    kv::TimeSlots slots;
    slots.record(1, D, 1.0);
    slots.record(1, U, 2.0);
    slots.record(2, D, 3.0);
    slots.record(2, U, 4.0);
    slots.clear();
    for (std::size_t i : { 1u, 2u }) {
        EXPECT_EQ(slots.DownTime[i], 0.0);
        EXPECT_EQ(slots.UpTime[i], 0.0);
        EXPECT_EQ(slots.DownBurstStart[i], 0.0);
        EXPECT_EQ(slots.UpBurstStart[i], 0.0);
    }
}

} // namespace
