// The meet's readings taken from the history's labelled rows: each start and takeover on its
// entry of the start list, the newer of two for one place, and rows that name no entry, were
// ignored or are extra left out.
#include "meet/meetreadings.h"
#include "meet/startlistfile.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace kv;

namespace {

const StartList &sampleMeet()
{
    static const LenexRead read = loadStartList(QStringLiteral(KV_SAMPLE_START_LIST));
    EXPECT_TRUE(read.startList) << read.error.toStdString();
    return *read.startList;
}

struct Row
{
    InputType type1;
    InputType type2;
    int dMs;
    bool shown;
    std::vector<std::string> labels; // event, heat, lane, leg, athlete, note
};

} // namespace

TEST(MeetReadings, LabelledRowsBecomeTheirEntrysStartAndTakeovers)
{
    using namespace InputKind;
    // Newest first, as the history holds them.
    const Row rows[] = {
        { Touchpad, StartingBlock, -30, true, { "2", "1", "4", "2" } }, // newer: wins
        { Touchpad, StartingBlock, 250, true, { "2", "1", "4", "2" } },
        { Touchpad, PushButton, 120, true, { "2", "1", "4", "3" } },
        { Touchpad, StartingBlock, 999, true, { "2", "1", "4", "", "", "extra" } },
        { Touchpad, StartingBlock, 999, false, { "2", "1", "4", "4" } }, // ignored
        { StartingBlock, StartSystem, 140, true, { "2", "1", "4", "1" } },
        { Touchpad, StartSystem, 625, true, { "3", "1", "3" } }, // a backstroke start, no leg
        { Touchpad, StartingBlock, 100, true, { "2", "1", "8", "2" } }, // lane without entry
        { Touchpad, StartingBlock, 100, true, { "9", "1", "4", "2" } }, // no such event
        { StartingBlock, PushButton, 100, true, { "2", "1", "5", "2" } }, // another pair
        { Touchpad, StartingBlock, 100, true, { "2", "x", "5", "2" } },
    };
    MeasurementHistory history;
    std::int64_t wall = 1'000'000;
    for (const Row &given : rows) {
        HistoryRow row;
        row.key.wallMs = --wall;
        row.input1Type = given.type1;
        row.input2Type = given.type2;
        row.dMs = given.dMs;
        row.shown = given.shown;
        row.verdict = given.dMs < 0 ? Verdict::Early : Verdict::Acceptable;
        MeasurementLabels labels;
        for (std::size_t i = 0; i < given.labels.size(); ++i)
            labels[AllLabelFields[i]] = given.labels[i];
        history.appendOlder(row, labels);
    }

    std::vector<std::size_t> all(history.size());
    std::iota(all.begin(), all.end(), 0);
    const std::vector<MeasuredEntry> readings = meetReadings(sampleMeet(), history, all);
    ASSERT_EQ(readings.size(), 2u);
    const MeasuredEntry &relay = readings[0];
    EXPECT_EQ(std::tuple(relay.eventId, relay.heatId, relay.lane), std::tuple(102, 1021, 4));
    ASSERT_TRUE(relay.start);
    EXPECT_EQ(*relay.start, (EntryReading { 140, Verdict::Acceptable }));
    EXPECT_EQ(relay.takeovers,
              (std::map<int, EntryReading> { { 2, { -30, Verdict::Early } },
                                             { 3, { 120, Verdict::Acceptable } } }));
    const MeasuredEntry &backstroke = readings[1];
    EXPECT_EQ(std::tuple(backstroke.eventId, backstroke.heatId, backstroke.lane),
              std::tuple(201, 2011, 3));
    ASSERT_TRUE(backstroke.start);
    EXPECT_EQ(backstroke.start->dMs, 625);
    EXPECT_TRUE(backstroke.takeovers.empty());
}

TEST(MeetReadings, CsvMeetColumnsNameTheLegsSwimmerAndClub)
{
    const MeetColumnsOf columns = meetColumnsOf(sampleMeet());
    struct Case
    {
        std::vector<std::string> labels; // event, heat, lane, leg
        std::string athleteId;
        std::string club;
    };
    const Case cases[] = {
        { { "2", "1", "4", "3" }, "11", "Lakeview Aquatics" }, // Clara Keller swims leg 3
        { { "2", "1", "4", "" }, "9", "Lakeview Aquatics" }, // no leg: the start's swimmer
        { { "3", "1", "3", "1" }, "1", "Riverside Swim Club" }, // an individual entry
        { { "4", "1", "5", "4" }, "", "Harbour Dolphins" }, // a leg not named yet
        { { "2", "1", "8", "2" }, "", "" }, // no entry in that lane
        { { "x", "1", "4", "2" }, "", "" },
    };
    for (const Case &c : cases) {
        MeasurementLabels labels;
        for (std::size_t i = 0; i < c.labels.size(); ++i)
            labels[AllLabelFields[i]] = c.labels[i];
        const MeetColumns got = columns(labels);
        EXPECT_EQ(got.athleteId, c.athleteId) << c.labels[0] << "/" << c.labels[2];
        EXPECT_EQ(got.club, c.club) << c.labels[0] << "/" << c.labels[2];
    }
}
