// Showing a differential: readout updates, limits, stale times and nested events.
#include "tests/common/casename.h"
#include "tests/common/corerig.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kv;

namespace {

using InputKind::StartingBlock;
using InputKind::StartSystem;
using InputKind::Touchpad;
using kv::test::CoreRig;
using kv::test::Journal;
using kv::test::readingAt;

bool slotsEmpty(const kv::TimeSlots &s)
{
    return s.DownTime == std::array<double, 3> {} && s.UpTime == std::array<double, 3> {}
    && s.DownBurstStart == std::array<double, 3> {} && s.UpBurstStart == std::array<double, 3> {};
}

std::size_t indexOf(const Journal &journal, const std::string &entry)
{
    return static_cast<std::size_t>(std::find(journal.begin(), journal.end(), entry)
                                    - journal.begin());
}

class ShowDifferentialTest : public testing::Test
{
protected:
    ShowDifferentialTest()
    {
        rig.setTypes(Touchpad, StartingBlock);
        rig.readout.setVisible(true);
    }
    // Fills every slot so a clear is visible.
    void fillSlots()
    {
        rig.setTypes(4, 4);
        rig.keyEvent(1, EventKind::Down, 100'000);
        rig.keyEvent(1, EventKind::Up, 100'100);
        rig.keyEvent(2, EventKind::Down, 100'200);
        rig.keyEvent(2, EventKind::Up, 100'300);
        rig.setTypes(Touchpad, StartingBlock);
        rig.journal.clear();
    }
    CoreRig rig;
};

TEST_F(ShowDifferentialTest, VisibleReadoutIsColouredRefittedPaintedThenCleared)
{
    fillSlots();
    rig.core.ShowDifferential(0.25);
    EXPECT_EQ(rig.journal,
              (Journal { "readout.verdict=Acceptable", "timeMain.caption=0.25", "readout.resize",
                         "pump", "stats[4]=0.25" }));
    EXPECT_TRUE(slotsEmpty(rig.core.timeSlots()));
    ASSERT_EQ(rig.observer.differentials.size(), 1u);
    ASSERT_TRUE(rig.observer.differentials[0].shown.has_value());
    EXPECT_EQ(rig.observer.differentials[0].shown->text, "0.25");
}

TEST_F(ShowDifferentialTest, HiddenReadoutIsShownFirstThenColouredThenRefitted)
{
    rig.readout.setVisible(false);
    rig.core.ShowDifferential(-0.04);
    EXPECT_EQ(rig.journal,
              (Journal { "readout.show", "readout.verdict=Early", "timeMain.caption=0.04",
                         "readout.resize", "pump", "stats[4]=-0.04" }));
}

class IgnoredDifferentialTest : public ShowDifferentialTest,
                                public testing::WithParamInterface<double>
{ };

TEST_P(IgnoredDifferentialTest, ChangesNothing)
{
    fillSlots();
    const kv::TimeSlots before = rig.core.timeSlots();
    rig.core.ShowDifferential(GetParam());
    EXPECT_TRUE(rig.journal.empty());
    EXPECT_EQ(rig.core.timeSlots().DownBurstStart, before.DownBurstStart);
    EXPECT_EQ(rig.core.timeSlots().UpTime, before.UpTime);
    EXPECT_EQ(rig.core.timeSlots().DownTime, before.DownTime);
    EXPECT_EQ(rig.core.timeSlots().UpBurstStart, before.UpBurstStart);
    EXPECT_EQ(rig.stats.cells()[4], "");
    ASSERT_EQ(rig.observer.differentials.size(), 1u);
    EXPECT_FALSE(rig.observer.differentials[0].shown.has_value());
    EXPECT_EQ(rig.observer.differentials[0].d, GetParam());
}

INSTANTIATE_TEST_SUITE_P(BeyondTheLimit, IgnoredDifferentialTest,
                         testing::Values(2.001, -2.5, 86399.9));

TEST_F(ShowDifferentialTest, LimitItselfIsShown)
{
    rig.core.ShowDifferential(2.0);
    EXPECT_EQ(rig.readout.caption(), "2.00");
    EXPECT_EQ(rig.readout.verdict(), Verdict::Acceptable);
    EXPECT_EQ(rig.stats.cells()[4], "2");
}

TEST_F(ShowDifferentialTest, ThresholdFollowsTheConfiguredPair)
{
    rig.setTypes(StartingBlock, StartSystem);
    rig.core.ShowDifferential(-0.001);
    EXPECT_EQ(rig.readout.verdict(), Verdict::Early);
    EXPECT_EQ(rig.readout.caption(), "0.00");
    rig.core.ShowDifferential(0.0);
    EXPECT_EQ(rig.readout.verdict(), Verdict::Acceptable);
    EXPECT_EQ(rig.readout.caption(), "0.00");
    EXPECT_EQ(rig.stats.cells()[4], "0");
}

struct StampCase
{
    const char *name;
    int blockReleaseMs;
    int padTouchMs;
    double d; // to the last bit: the whole milliseconds between the stamps
    Verdict verdict;
    const char *caption;
};

// The block released, then the pad touched, at the case's stamps.
class TakeoverStampTest : public testing::TestWithParam<StampCase>
{
protected:
    void SetUp() override
    {
        rig.setTypes(Touchpad, StartingBlock);
        rig.readout.setVisible(true);
        rig.keyEvent(2, EventKind::Up, GetParam().blockReleaseMs);
        rig.keyEvent(1, EventKind::Down, GetParam().padTouchMs);
    }
    CoreRig rig;
};

TEST_P(TakeoverStampTest, StampsGiveTheExpectedDoubles)
{
    ASSERT_EQ(rig.observer.differentials.size(), 1u);
    EXPECT_EQ(rig.observer.differentials[0].d, GetParam().d);
}

TEST_P(TakeoverStampTest, BlockReleaseAgainstPadTouch)
{
    EXPECT_EQ(rig.readout.verdict(), GetParam().verdict);
    EXPECT_EQ(rig.readout.caption(), GetParam().caption);
    EXPECT_TRUE(slotsEmpty(rig.core.timeSlots()));
}

// The clock times of 00:01:40 and 00:02:00 are sums of doubles: 20 ms after each differ
// by a hair more and a hair less than 0.02. d is taken between the whole milliseconds, so
// both are the same 20 ms early.
INSTANTIATE_TEST_SUITE_P(
    Stamps, TakeoverStampTest,
    testing::Values(
        StampCase { "JustEarly", 100'000, 100'025, -0.025, Verdict::Acceptable, "-.02" },
        StampCase { "TwentyMsAtTwoMinutes", 120'000, 120'020, -0.02, Verdict::Acceptable, "-.02" },
        StampCase { "TwentyMsAtHundredSeconds", 100'000, 100'020, -0.02, Verdict::Acceptable,
                    "-.02" },
        StampCase { "ThirtyNineMsAccepted", 100'000, 100'039, -0.039, Verdict::Acceptable, "-.03" },
        StampCase { "FortyMsEarly", 100'000, 100'040, -0.04, Verdict::Early, "0.04" },
        StampCase { "Clean", 100'250, 100'000, 0.25, Verdict::Acceptable, "0.25" },
        StampCase { "RoundedHundredths", 50'300, 50'000, 0.3, Verdict::Acceptable, "0.30" }),
    kv::test::CaseName());

TEST_F(ShowDifferentialTest, StaleTimesStayUntilANewBurst)
{
    rig.keyEvent(2, EventKind::Up, 97'000);
    rig.keyEvent(1, EventKind::Down, 100'000); // d = -3.0
    rig.keyEvent(2, EventKind::Up, 130'000); // d = 30.0
    EXPECT_EQ(rig.core.timeSlots().DownBurstStart[1], 100.0);
    EXPECT_EQ(rig.core.timeSlots().UpTime[2], 130.0);
    EXPECT_EQ(rig.readout.caption(), "");
    EXPECT_EQ(rig.stats.cells()[4], "");
    ASSERT_EQ(rig.observer.differentials.size(), 2u);
    EXPECT_EQ(rig.observer.differentials[0].d, -3.0);
    EXPECT_EQ(rig.observer.differentials[1].d, 30.0);

    // 30.01 s after the touch at 100.0, the next touch opens a new burst of its own, so the
    // stale touch cannot swallow it: d = -0.01.
    rig.keyEvent(1, EventKind::Down, 130'010);
    ASSERT_EQ(rig.observer.differentials.size(), 3u);
    // The record names the two times behind d: the block's release, the pad's touch.
    const kv::EvaluatedDifferential &shown = rig.observer.differentials.back();
    ASSERT_TRUE(shown.rule.has_value());
    EXPECT_EQ(shown.rule->first.kind, kv::SlotKind::UpTime);
    EXPECT_EQ(shown.rule->first.input, 2);
    EXPECT_EQ(shown.rule->second.kind, kv::SlotKind::DownBurstStart);
    EXPECT_EQ(shown.firstTime, 130.0);
    EXPECT_EQ(shown.secondTime, 130.01);
    EXPECT_EQ(shown.d, -0.01);
    EXPECT_EQ(rig.readout.verdict(), Verdict::Acceptable);
    EXPECT_EQ(rig.readout.caption(), "-.01");
    EXPECT_EQ(rig.stats.cells()[4], "-0.01");
    EXPECT_TRUE(slotsEmpty(rig.core.timeSlots()));

    // A further touch starts the next measurement on empty slots.
    rig.keyEvent(1, EventKind::Down, 131'500);
    EXPECT_EQ(rig.observer.differentials.size(), 3u);
    EXPECT_EQ(rig.readout.caption(), "-.01");
    EXPECT_EQ(rig.core.timeSlots().DownBurstStart[1], 131.5);
}

TEST_F(ShowDifferentialTest, StrayTouchDoesNotSwallowTheNextTakeover)
{
    rig.keyEvent(1, EventKind::Down, 1'000);
    rig.keyEvent(2, EventKind::Up, 1'300); // the previous swimmer: 0.30
    ASSERT_EQ(rig.readout.caption(), "0.30");
    rig.keyEvent(2, EventKind::Down, 2'000); // the next swimmer stands on the block
    rig.keyEvent(1, EventKind::Down, 3'000); // a stray touch
    rig.keyEvent(1, EventKind::Up, 3'100);
    rig.keyEvent(1, EventKind::Down, 6'800); // the incoming swimmer touches
    EXPECT_EQ(rig.core.timeSlots().DownBurstStart[1], kv::clockTimeOf(readingAt(6'800)));
    rig.keyEvent(2, EventKind::Up, 7'050); // and the outgoing one leaves the block

    EXPECT_EQ(rig.readout.caption(), "0.25");
    EXPECT_EQ(rig.readout.verdict(), Verdict::Acceptable);
    EXPECT_EQ(rig.stats.cells()[4], "0.25");
    ASSERT_EQ(rig.observer.differentials.size(), 2u);
    EXPECT_TRUE(rig.observer.differentials[1].shown.has_value());
    EXPECT_TRUE(slotsEmpty(rig.core.timeSlots()));
}

TEST_F(ShowDifferentialTest, IgnoredDifferentialIsReportedOnceForEachPairOfTimes)
{
    rig.keyEvent(2, EventKind::Up, 97'000);
    rig.keyEvent(1, EventKind::Down, 100'000); // d = -3.0, ignored
    // Later edges that leave both times as they are evaluate the same pair again.
    rig.keyEvent(1, EventKind::Up, 100'200);
    rig.keyEvent(2, EventKind::Down, 100'400);
    rig.keyEvent(1, EventKind::Down, 100'500); // joins the pad's burst from 100.0
    rig.keyEvent(1, EventKind::Up, 100'600);
    ASSERT_EQ(rig.observer.differentials.size(), 1u);
    EXPECT_EQ(rig.observer.differentials[0].d, -3.0);

    rig.keyEvent(2, EventKind::Up, 104'000); // a new release: d = 4.0, ignored once more
    rig.keyEvent(2, EventKind::Down, 104'100);
    rig.keyEvent(1, EventKind::Up, 104'200);
    ASSERT_EQ(rig.observer.differentials.size(), 2u);
    EXPECT_EQ(rig.observer.differentials[1].d, 4.0);
    EXPECT_EQ(rig.observer.differentials[1].firstTime, 104.0);
    EXPECT_EQ(rig.observer.differentials[1].secondTime, 100.0);
    EXPECT_FALSE(rig.observer.differentials[1].shown.has_value());

    // The same times under another pair are another evaluation.
    rig.setTypes(StartingBlock, StartSystem);
    rig.keyEvent(2, EventKind::Up, 104'300); // UpTime[1] - DownBurstStart[2]: 104.2 - 104.1
    ASSERT_EQ(rig.observer.differentials.size(), 3u);
    EXPECT_TRUE(rig.observer.differentials[2].shown.has_value());
    EXPECT_EQ(rig.readout.caption(), "0.10");

    // After a shown differential the same ignored pair can come back only from new times.
    rig.setTypes(Touchpad, StartingBlock);
    rig.keyEvent(2, EventKind::Up, 110'000);
    rig.keyEvent(1, EventKind::Down, 113'000); // d = -3.0 again, but other times
    rig.keyEvent(1, EventKind::Up, 113'100);
    ASSERT_EQ(rig.observer.differentials.size(), 4u);
    EXPECT_EQ(rig.observer.differentials[3].firstTime, 110.0);
    EXPECT_EQ(rig.observer.differentials[3].secondTime, 113.0);
}

struct ControllerCase
{
    const char *name;
    std::vector<std::pair<int, std::pair<bool, bool>>> reports; // arrival ms, states
    const char *events;
};

class ControllerTakeoverTest : public testing::TestWithParam<ControllerCase>
{ };

TEST_P(ControllerTakeoverTest, ShowsTheTakeover)
{
    CoreRig rig;
    rig.setTypes(Touchpad, StartingBlock);
    rig.readout.setVisible(false);
    for (const auto &[ms, states] : GetParam().reports)
        rig.core.TrackInputEdges(states.first, states.second, readingAt(ms));

    EXPECT_EQ(rig.observer.edges(), GetParam().events);
    ASSERT_EQ(rig.observer.differentials.size(), 1u);
    EXPECT_EQ(rig.observer.differentials[0].d, 0.3);
    EXPECT_TRUE(rig.readout.isReadoutVisible());
    EXPECT_EQ(rig.readout.verdict(), Verdict::Acceptable);
    EXPECT_EQ(rig.readout.caption(), "0.30");
    EXPECT_EQ(rig.stats.cells()[4], "0.3");
    EXPECT_TRUE(slotsEmpty(rig.core.timeSlots()));
    EXPECT_EQ(rig.clock.reads(), 0);
}

INSTANTIATE_TEST_SUITE_P(Reports, ControllerTakeoverTest,
                         testing::Values(ControllerCase { "BlockLeftWhilePadHeld",
                                                          { { 10'000, { false, true } },
                                                            { 50'000, { true, true } },
                                                            { 50'300, { true, false } } },
                                                          "D2 D1 U2" },
                                         ControllerCase { "PadReleasedFirst",
                                                          { { 10'000, { false, true } },
                                                            { 50'000, { true, true } },
                                                            { 50'200, { false, true } },
                                                            { 50'300, { false, false } } },
                                                          "D2 D1 U1 U2" }),
                         kv::test::CaseName());

class UnknownTypeTest : public testing::TestWithParam<std::pair<InputType, InputType>>
{ };

TEST_P(UnknownTypeTest, LogsButNeverShows)
{
    CoreRig rig;
    rig.setTypes(GetParam().first, GetParam().second);
    rig.keyEvent(1, EventKind::Down, 100'000);
    rig.keyEvent(2, EventKind::Down, 100'100);
    rig.keyEvent(1, EventKind::Up, 100'200);
    rig.keyEvent(2, EventKind::Up, 100'300);
    EXPECT_EQ(rig.grid1.rowCount(), 3);
    EXPECT_EQ(rig.grid2.rowCount(), 3);
    EXPECT_EQ(rig.observer.events.size(), 4u);
    EXPECT_TRUE(rig.observer.differentials.empty());
    EXPECT_EQ(indexOf(rig.journal, "pump"), rig.journal.size());
    EXPECT_EQ(rig.readout.caption(), "");
    EXPECT_EQ(rig.core.timeSlots().UpTime[2], kv::clockTimeOf(readingAt(100'300)));
}

INSTANTIATE_TEST_SUITE_P(Types, UnknownTypeTest,
                         testing::Values(std::pair { 4, 0 }, std::pair { 0, 4 },
                                         std::pair { -1, 1 }, std::pair { 1, -1 },
                                         std::pair { 4, -1 }));

TEST_F(ShowDifferentialTest, TypeChangeKeepsTheSlots)
{
    rig.setTypes(StartSystem, StartSystem);
    rig.keyEvent(1, EventKind::Down, 100'000);
    rig.keyEvent(2, EventKind::Up, 100'400); // no rule of two start systems uses it
    EXPECT_EQ(rig.readout.caption(), "");
    rig.setTypes(Touchpad, StartingBlock);
    rig.keyEvent(2, EventKind::Down, 100'500); // completes the takeover on the old times
    EXPECT_EQ(rig.readout.caption(), "0.40");
}

TEST_F(ShowDifferentialTest, EventDuringPaintWaitsUntilTheDifferentialIsFinished)
{
    rig.keyEvent(1, EventKind::Down, 100'000);
    // While the readout is painted, the block is reported released once more.
    rig.pump.queue([this] { rig.keyEvent(2, EventKind::Up, 100'350); });
    rig.journal.clear();
    rig.keyEvent(2, EventKind::Up, 100'300);

    const std::size_t outerStats = indexOf(rig.journal, "stats[4]=0.3");
    const std::size_t laterRow = indexOf(rig.journal, "grid2.cell(0,2)=00:01:40.350");
    ASSERT_LT(laterRow, rig.journal.size());
    // The differential is finished (its d written, the slots cleared) before the later
    // release is recorded; that release then starts the next measurement on its own.
    EXPECT_LT(outerStats, laterRow);
    EXPECT_EQ(rig.readout.caption(), "0.30");
    EXPECT_EQ(rig.observer.edges(), "D1 U2 U2");
    EXPECT_EQ(rig.observer.differentials.size(), 1u);
    EXPECT_EQ(rig.core.timeSlots().UpTime[2], kv::clockTimeOf(readingAt(100'350)));
    EXPECT_EQ(rig.core.timeSlots().DownBurstStart[1], 0.0);
    EXPECT_EQ(rig.core.pendingInputCount(), 0u);
}

TEST_F(ShowDifferentialTest, ReportsDuringPaintAreTrackedAfterItInOrder)
{
    // Two touchpads: the second press completes a differential at once, and the next two
    // reports arrive while its readout is painted.
    rig.setTypes(Touchpad, Touchpad);
    rig.core.TrackInputEdges(false, true, readingAt(100'000));
    rig.pump.queue([this] {
        rig.core.TrackInputEdges(true, false, readingAt(100'300));
        rig.core.TrackInputEdges(false, false, readingAt(100'400));
        // Nothing of them is recorded inside the paint.
        EXPECT_EQ(rig.observer.edges(), "D2 D1");
    });
    rig.core.TrackInputEdges(true, true, readingAt(100'200));

    EXPECT_EQ(rig.observer.edges(), "D2 D1 U2 U1");
    ASSERT_EQ(rig.observer.events.size(), 4u);
    EXPECT_EQ(rig.observer.events[2].clockTime, kv::clockTimeOf(readingAt(100'300)));
    EXPECT_EQ(rig.observer.events[3].clockTime, kv::clockTimeOf(readingAt(100'400)));
    EXPECT_FALSE(rig.core.edgeFlags().BothActive);
    EXPECT_FALSE(rig.core.edgeFlags().InputDown[1]);
    EXPECT_FALSE(rig.core.edgeFlags().InputDown[2]);
}

TEST_F(ShowDifferentialTest, KeyDuringPaintKeepsTheTimeItArrived)
{
    rig.keyEvent(1, EventKind::Down, 100'000);
    rig.pump.queue([this] { rig.keyEvent(2, EventKind::Up, 103'000); });
    rig.keyEvent(2, EventKind::Up, 100'300);
    // The clock has moved on by the time the waiting key is recorded.
    EXPECT_EQ(rig.observer.events.size(), 3u);
    EXPECT_EQ(rig.grid2.cellText(0, 2), "00:01:43.000");
    EXPECT_EQ(rig.observer.differentials.size(), 1u);
    EXPECT_EQ(rig.readout.caption(), "0.30");
}

} // namespace
