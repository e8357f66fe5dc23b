// Event recording: log rows, slots and the diagnostics grid.
#include "tests/common/corerig.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

using kv::test::CoreRig;
using kv::test::Journal;
using kv::test::readingAt;

class RecorderTest : public testing::Test
{
protected:
    // Type 4 lies outside the pair rules, so events are only recorded and no differential is
    // shown.
    RecorderTest() { rig.setTypes(4, 4); }
    CoreRig rig;
};

TEST_F(RecorderTest, FirstEventFillsRowOneLaterEventsAppend)
{
    rig.keyEvent(1, EventKind::Down, 100'000);
    // A press writes its time in column 0 and a mark in column 1; stats 0 to 3 show slot times in
    // seconds, and stats[4], the differential, stays empty.
    EXPECT_EQ(rig.journal,
              (Journal { "grid1.cell(0,1)=00:01:40.000", "grid1.cell(1,1)=1", "grid1.current=1",
                         "stats[0]=100", "stats[1]=0", "stats[2]=0", "stats[3]=0", "stats[4]=" }));
    // Row 1 was blank and is filled in place, so the grid keeps its two rows.
    EXPECT_EQ(rig.grid1.rowCount(), 2);

    rig.journal.clear();
    // Row 1's time cell now holds text, so the release appends row 2 and marks column 2.
    rig.keyEvent(1, EventKind::Up, 100'500);
    EXPECT_EQ(rig.journal,
              (Journal { "grid1.rows=3", "grid1.cell(0,2)=00:01:40.500", "grid1.cell(2,2)=1",
                         "grid1.current=2", "stats[0]=100", "stats[1]=100.5", "stats[2]=0",
                         "stats[3]=0", "stats[4]=" }));
    // The other mark column of an appended row is left alone.
    EXPECT_EQ(rig.grid1.cellText(1, 2), "");
    EXPECT_EQ(rig.grid1.cellText(1, 1), "1");
    EXPECT_EQ(rig.grid1.cellText(2, 1), "");

    rig.keyEvent(1, EventKind::Down, 101'007);
    EXPECT_EQ(rig.grid1.rowCount(), 4);
    EXPECT_EQ(rig.grid1.cellText(0, 3), "00:01:41.007");
    EXPECT_EQ(rig.grid1.currentRow(), 3);
    // Input 1 never touches the other grid.
    EXPECT_EQ(rig.grid2.rowCount(), 2);
    EXPECT_EQ(rig.grid2.currentRow(), -1);
    EXPECT_EQ(rig.grid2.cellText(0, 1), "");
}

TEST_F(RecorderTest, InputsOtherThanOneGoToTheSecondGridWithoutSlots)
{
    rig.keyEvent(2, EventKind::Down, 200'000);
    rig.keyEvent(3, EventKind::Down, 201'000);
    EXPECT_EQ(rig.grid2.rowCount(), 3);
    EXPECT_EQ(rig.grid2.cellText(0, 2), "00:03:21.000");
    EXPECT_EQ(rig.grid1.rowCount(), 2);
    // Input 3's press at 201.0 leaves input 2's slots at 200.0, so it writes no slot of its own.
    EXPECT_EQ(rig.core.timeSlots().DownTime[2], 200.0);
    EXPECT_EQ(rig.core.timeSlots().DownBurstStart[2], 200.0);
}

// appends says whether the preset text counts as content, which pushes the event to a new row.
struct FirstCellCase
{
    const char *text;
    bool appends;
};

class FirstTimeCellTest : public testing::TestWithParam<FirstCellCase>
{ };

TEST_P(FirstTimeCellTest, BlankCellIsFilledInsteadOfAppending)
{
    CoreRig rig;
    rig.setTypes(4, 4);
    rig.grid1.preset(0, 1, GetParam().text);
    rig.keyEvent(1, EventKind::Down, 100'000);
    // Spaces, tabs, line ends and control characters count as blank, so the first two cases fill
    // row 1; any other character, even padding around a time, makes the event append row 2.
    const int row = GetParam().appends ? 2 : 1;
    EXPECT_EQ(rig.grid1.rowCount(), row + 1);
    EXPECT_EQ(rig.grid1.cellText(0, row), "00:01:40.000");
    EXPECT_EQ(rig.grid1.currentRow(), row);
}

INSTANTIATE_TEST_SUITE_P(Texts, FirstTimeCellTest,
                         testing::Values(FirstCellCase { "", false },
                                         FirstCellCase { " \t\r\n\x01\x1f", false },
                                         FirstCellCase { "x", true },
                                         FirstCellCase { "  09:00:00.000 ", true },
                                         // A no-break space is text, not a blank.
                                         FirstCellCase { "\xC2\xA0", true }));

TEST_F(RecorderTest, StatsShowTheFourBurstStarts)
{
    // The events run out of time order; each stat still shows its own slot, in the order input 1
    // press, input 1 release, input 2 press, input 2 release, with trailing zeros dropped.
    rig.keyEvent(1, EventKind::Down, 100'250);
    rig.keyEvent(2, EventKind::Up, 3'600'000);
    rig.keyEvent(2, EventKind::Down, 43'200'001);
    rig.keyEvent(1, EventKind::Up, 90'000);
    EXPECT_EQ(rig.stats.cells(),
              (std::array<std::string, 5> { "100.25", "90", "43200.001", "3600", "" }));
}

TEST_F(RecorderTest, UsesTheCoreSeparators)
{
    kv::test::SettableClock clock;
    // With these separators the logged time uses '.' between all its parts and the stats number
    // uses ','.
    kv::TimingCore core(clock, { ",", "." });
    Journal journal;
    kv::test::MemoryGrid grid1("grid1", &journal);
    kv::test::MemoryStats stats(&journal);
    // Only grid1 and the stats are given; the null entries leave the other outputs absent.
    core.setOutputs({ &grid1, nullptr, &stats, nullptr, nullptr, nullptr });
    core.setInputType(1, 4);
    clock.setMilliseconds(100'500);
    core.RecordInputEvent(1, EventKind::Down);
    EXPECT_EQ(grid1.cellText(0, 1), "00.01.40.500");
    EXPECT_EQ(stats.cells()[0], "100,5");
}

TEST(RecorderWithoutOutputs, StillKeepsTheSlotsAndShowsNothing)
{
    kv::test::SettableClock clock;
    kv::TimingCore core(clock);
    // Touchpad and starting block form a tolerance pair, so the release 0.3 s after the touch
    // gives a differential within the limit.
    core.setInputType(1, InputKind::Touchpad);
    core.setInputType(2, InputKind::StartingBlock);
    clock.setMilliseconds(100'000);
    core.RecordInputEvent(1, EventKind::Down);
    EXPECT_EQ(core.timeSlots().DownBurstStart[1], 100.0);
    clock.setMilliseconds(100'300);
    core.RecordInputEvent(2, EventKind::Up);
    // The differential was shown (to nobody), which ends the measurement.
    EXPECT_EQ(core.timeSlots().DownBurstStart[1], 0.0);
    EXPECT_EQ(core.timeSlots().UpTime[2], 0.0);
}

TEST_F(RecorderTest, ObserverSeesEveryEvent)
{
    rig.keyEvent(2, EventKind::Up, 61'001);
    ASSERT_EQ(rig.observer.events.size(), 1u);
    const kv::RecordedEvent &e = rig.observer.events[0];
    EXPECT_EQ(e.input, 2);
    EXPECT_EQ(e.kind, EventKind::Up);
    EXPECT_EQ(e.source, EventSource::Keyboard);
    // A keyboard event keeps its reading and clock time as well as the logged text.
    EXPECT_EQ(e.at, readingAt(61'001));
    EXPECT_EQ(e.clockTime, kv::clockTimeOf(readingAt(61'001)));
    EXPECT_EQ(e.logText, "00:01:01.001");
    EXPECT_TRUE(rig.observer.differentials.empty());
}

} // namespace
