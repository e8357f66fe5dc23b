// Controller reports and simulated keys becoming events.
#include "tests/common/casename.h"
#include "tests/common/corerig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kv;

namespace {

using kv::test::CoreRig;
using kv::test::readingAt;

// One controller report: whether input 1 and input 2 read active.
struct Report
{
    bool input1;
    bool input2;
};

// A run of reports, the edges each report must give, and the edge flags expected once all of them
// are handled.
struct EdgeCase
{
    const char *name;
    std::vector<Report> reports;
    // The events of each report in order, one entry per report.
    std::vector<std::string> events;
    // Only BothActive, InputDown[1] and InputDown[2] are compared, so the first InputDown entry of
    // each case is never checked.
    kv::EdgeFlags after;
};

class EdgeTrackingTest : public testing::TestWithParam<EdgeCase>
{ };

// Each report gets its own reading, 100 ms after the one before (10.000 s, 10.100 s, 10.200 s,
// ...). Only the events added by that report are compared, by slicing the observer's list at the
// size it had before the call.
TEST_P(EdgeTrackingTest, EmitsOnlyChanges)
{
    CoreRig rig;
    rig.setTypes(4, 4); // no rule: nothing but the edges matter here
    const EdgeCase &c = GetParam();
    // One expected string per report; without this check the loop could index past the expected
    // events.
    ASSERT_EQ(c.reports.size(), c.events.size());
    for (std::size_t i = 0; i < c.reports.size(); ++i) {
        const std::size_t before = rig.observer.events.size();
        rig.core.TrackInputEdges(c.reports[i].input1, c.reports[i].input2,
                                 readingAt(10'000 + static_cast<int>(i) * 100));
        EXPECT_EQ(rig.observer.edges(before), c.events[i]) << "report " << i;
    }
    EXPECT_EQ(rig.core.edgeFlags().BothActive, c.after.BothActive);
    EXPECT_EQ(rig.core.edgeFlags().InputDown[1], c.after.InputDown[1]);
    EXPECT_EQ(rig.core.edgeFlags().InputDown[2], c.after.InputDown[2]);
}

// Shorthands for the four reports a controller can send.
constexpr Report One { true, false };
constexpr Report Two { false, true };
constexpr Report Both { true, true };
constexpr Report None { false, false };

// The cases pin down more than plain change detection. A repeated One is silent, but a repeated
// Both releases both inputs (U2 before U1) and a third Both presses them again, leaving BothActive
// set. After Both, the first None is silent and only the second one releases both. A Two after One
// presses input 2 without releasing input 1, which is released only by the None after it.
INSTANTIATE_TEST_SUITE_P(Reports, EdgeTrackingTest,
                         testing::Values(EdgeCase { "RepeatedReportIsSilent",
                                                    { One, One },
                                                    { "D1", "" },
                                                    { false, { false, true, false } } },
                                         EdgeCase { "SecondJoinsAndLeaves",
                                                    { One, Both, One, None },
                                                    { "D1", "D2", "U2", "U1" },
                                                    { false, { false, false, false } } },
                                         EdgeCase { "BothThenOnlyTwo",
                                                    { Both, Two },
                                                    { "D1 D2", "U1" },
                                                    { false, { false, false, true } } },
                                         EdgeCase { "BothThreeTimes",
                                                    { Both, Both, Both },
                                                    { "D1 D2", "U2 U1", "D1 D2" },
                                                    { true, { false, true, true } } },
                                         EdgeCase { "BothThenNoneTwice",
                                                    { Both, None, None },
                                                    { "D1 D2", "", "U1 U2" },
                                                    { false, { false, false, false } } },
                                         EdgeCase { "OtherInputKeepsFirstDown",
                                                    { One, Two, None },
                                                    { "D1", "D2", "U1 U2" },
                                                    { false, { false, false, false } } },
                                         EdgeCase { "NothingFromNothing",
                                                    { None, None },
                                                    { "", "" },
                                                    { false, { false, false, false } } }),
                         kv::test::CaseName());

// A key code, whether it is pressed or released, and the events that two identical calls must
// give.
struct KeyCase
{
    std::uint16_t key;
    bool down;
    const char *events;
};

class SimulatedKeyTest : public testing::TestWithParam<KeyCase>
{ };

TEST_P(SimulatedKeyTest, MapsAAndBOnly)
{
    CoreRig rig;
    rig.setTypes(4, 4);
    // A controller report first, so the flags hold something the keys could disturb.
    rig.core.TrackInputEdges(true, true, readingAt(5'000));
    // Taken after the report so the test can check that simulated keys leave the report's edge
    // flags untouched.
    const kv::EdgeFlags flags = rig.core.edgeFlags();
    const std::size_t before = rig.observer.events.size();

    const KeyCase &c = GetParam();
    // Each key is sent twice. Unlike repeated reports, a mapped key gives its event both times, as
    // in D1 D1.
    for (int repeat = 0; repeat < 2; ++repeat) {
        if (c.down)
            rig.core.SimulateKeyDown(c.key);
        else
            rig.core.SimulateKeyUp(c.key);
    }

    EXPECT_EQ(rig.observer.edges(before), c.events);
    EXPECT_EQ(rig.core.edgeFlags().BothActive, flags.BothActive);
    EXPECT_EQ(rig.core.edgeFlags().InputDown, flags.InputDown);
}

// Only 65 and 66 map, to inputs 1 and 2. 97, 67 and 27 give nothing, and so does 65 + 256 = 321,
// whose low byte is 65, so the full key code is compared.
INSTANTIATE_TEST_SUITE_P(Keys, SimulatedKeyTest,
                         testing::Values(KeyCase { 65, true, "D1 D1" },
                                         KeyCase { 66, true, "D2 D2" },
                                         KeyCase { 65, false, "U1 U1" },
                                         KeyCase { 66, false, "U2 U2" }, KeyCase { 97, true, "" },
                                         KeyCase { 67, false, "" }, KeyCase { 27, true, "" },
                                         KeyCase { 65 + 256, true, "" }));

// The clock is set to 45'000'000 ms (12:30:00.000), far from the report's reading of 100'039 ms
// (00:01:40.039). The events, input 1's down-burst start and grid2's first data row must all carry
// the report's reading, and the clock must not be read at all.
TEST(Stamp, ControllerEventsUseTheArrivalReading)
{
    CoreRig rig;
    rig.setTypes(4, 4);
    rig.clock.setMilliseconds(45'000'000);
    rig.core.TrackInputEdges(true, true, readingAt(100'039));

    ASSERT_EQ(rig.observer.events.size(), 2u);
    for (const auto &event : rig.observer.events) {
        EXPECT_EQ(event.source, EventSource::Controller);
        EXPECT_EQ(event.at, readingAt(100'039));
        EXPECT_EQ(event.clockTime, kv::clockTimeOf(readingAt(100'039)));
        EXPECT_EQ(event.logText, "00:01:40.039");
    }
    EXPECT_EQ(rig.clock.reads(), 0);
    EXPECT_EQ(rig.core.timeSlots().DownBurstStart[1], kv::clockTimeOf(readingAt(100'039)));
    EXPECT_EQ(rig.grid2.cellText(0, 1), "00:01:40.039");
}

// Keyboard events carry no reading of their own: each one takes the clock's time at its call. So
// the two events read 12:30:00.123 and 12:30:00.456 (45'000'123 and 45'000'456 ms), and the clock
// is read exactly twice.
TEST(Stamp, KeyboardEventsReadTheClockEachTime)
{
    CoreRig rig;
    rig.setTypes(4, 4);
    rig.clock.setMilliseconds(45'000'123);
    rig.core.SimulateKeyDown(65);
    rig.clock.setMilliseconds(45'000'456);
    rig.core.SimulateKeyUp(65);

    EXPECT_EQ(rig.clock.reads(), 2);
    ASSERT_EQ(rig.observer.events.size(), 2u);
    EXPECT_EQ(rig.observer.events[0].source, EventSource::Keyboard);
    EXPECT_EQ(rig.observer.events[0].logText, "12:30:00.123");
    EXPECT_EQ(rig.observer.events[1].logText, "12:30:00.456");
    EXPECT_EQ(rig.observer.events[1].clockTime, kv::clockTimeOf(readingAt(45'000'456)));
}

} // namespace
