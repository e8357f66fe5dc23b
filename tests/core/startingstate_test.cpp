// The inputs' states read when the controller's device is opened or reopened: they set the
// edge flags as a starting point and are never taken for edges.
#include "tests/common/casename.h"
#include "tests/common/corerig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kv;

namespace {

using kv::test::CoreRig;
using kv::test::readingAt;

// A report from the device, or the states read when it was (re)opened.
struct Step
{
    enum class Kind { Report, Start };
    Kind kind;
    bool input1;
    bool input2;
};

constexpr Step report(bool input1, bool input2) { return { Step::Kind::Report, input1, input2 }; }
constexpr Step start(bool input1, bool input2) { return { Step::Kind::Start, input1, input2 }; }

struct StartingCase
{
    const char *name;
    std::vector<Step> steps;
    std::vector<std::string> events; // the events of each step
    kv::EdgeFlags after;
};

class StartingStateTest : public testing::TestWithParam<StartingCase>
{ };

TEST_P(StartingStateTest, SetsTheFlagsWithoutRecordingAnEvent)
{
    CoreRig rig;
    rig.setTypes(4, 4); // no rule: only the edges matter here
    const StartingCase &c = GetParam();
    ASSERT_EQ(c.steps.size(), c.events.size());
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const std::size_t before = rig.observer.events.size();
        const Step &step = c.steps[i];
        if (step.kind == Step::Kind::Start)
            rig.core.SetStartingState(step.input1, step.input2);
        else
            rig.core.TrackInputEdges(step.input1, step.input2,
                                     readingAt(10'000 + static_cast<int>(i) * 100));
        EXPECT_EQ(rig.observer.edges(before), c.events[i]) << "step " << i;
    }
    EXPECT_EQ(rig.core.edgeFlags().BothActive, c.after.BothActive);
    EXPECT_EQ(rig.core.edgeFlags().InputDown, c.after.InputDown);
}

INSTANTIATE_TEST_SUITE_P(
    Openings, StartingStateTest,
    testing::Values(
        StartingCase { "BothHeldAtOpeningRecordNothing",
                       { start(true, true) },
                       { "" },
                       { true, { false, true, true } } },
        StartingCase { "ReleaseOfAnInputHeldAtOpeningRecordsItsUp",
                       { start(true, false), report(false, false) },
                       { "", "U1" },
                       { false, { false, false, false } } },
        StartingCase { "BothHeldThenOneLeaves",
                       { start(true, true), report(true, false), report(false, false) },
                       { "", "U2", "U1" },
                       { false, { false, false, false } } },
        StartingCase { "HeldInputReopenedReleasedGetsNoInventedUp",
                       { report(true, false), start(false, false), report(true, false) },
                       { "D1", "", "D1" },
                       { false, { false, true, false } } },
        StartingCase { "ReopenedStillHeldChangesNothing",
                       { report(false, true), start(false, true), report(false, false) },
                       { "D2", "", "U2" },
                       { false, { false, false, false } } },
        StartingCase { "ReleasedAtOpeningThenPressed",
                       { start(false, false), report(false, true) },
                       { "", "D2" },
                       { false, { false, false, true } } }),
    kv::test::CaseName());

TEST(StartingState, BothLinesActiveAtOpeningMeasureNothing)
{
    // Two touchpads: the rule measures between the two presses.
    CoreRig asReport;
    asReport.setTypes(InputKind::Touchpad, InputKind::Touchpad);
    asReport.core.TrackInputEdges(true, true, readingAt(20'000));
    ASSERT_EQ(asReport.observer.differentials.size(), 1u) << "taken as edges, it is a 0.00";

    CoreRig rig;
    rig.setTypes(InputKind::Touchpad, InputKind::Touchpad);
    rig.core.SetStartingState(true, true);
    EXPECT_TRUE(rig.observer.events.empty());
    EXPECT_TRUE(rig.observer.differentials.empty());
    EXPECT_FALSE(rig.readout.isReadoutVisible());
    for (const double slot : rig.core.timeSlots().DownBurstStart)
        EXPECT_EQ(slot, 0.0);

    // Both let go, then a real measurement: input 1, then input 2 pressed 0.25 s later.
    rig.core.TrackInputEdges(false, false, readingAt(21'000));
    rig.core.TrackInputEdges(false, false, readingAt(21'500));
    rig.core.TrackInputEdges(true, false, readingAt(30'000));
    rig.core.TrackInputEdges(true, true, readingAt(30'250));
    EXPECT_EQ(rig.observer.edges(), "U1 U2 D1 D2");
    ASSERT_EQ(rig.observer.differentials.size(), 1u);
    EXPECT_NEAR(rig.observer.differentials[0].d, 0.25, 1e-9);
}

TEST(StartingState, ArrivingDuringAPaintItIsAppliedInItsTurn)
{
    CoreRig rig;
    rig.setTypes(InputKind::Touchpad, InputKind::Touchpad);
    bool pumping = false;
    // While the differential is painted, a report arrives, then the device is reopened
    // with nothing held. Applied at once, the reopening would let the report invent a D1.
    rig.pump.queue([&rig, &pumping] {
        pumping = rig.core.isPumping();
        rig.core.TrackInputEdges(true, false, readingAt(40'400));
        rig.core.SetStartingState(false, false);
        EXPECT_EQ(rig.core.pendingInputCount(), 2u);
    });
    rig.core.TrackInputEdges(true, false, readingAt(40'000));
    rig.core.TrackInputEdges(true, true, readingAt(40'300));
    EXPECT_TRUE(pumping);
    EXPECT_FALSE(rig.core.isPumping());
    EXPECT_EQ(rig.observer.edges(), "D1 D2 U2");
    EXPECT_EQ(rig.core.pendingInputCount(), 0u);
    EXPECT_EQ(rig.core.edgeFlags().InputDown, (std::array<bool, 3> { false, false, false }));
    EXPECT_FALSE(rig.core.edgeFlags().BothActive);
}

} // namespace
