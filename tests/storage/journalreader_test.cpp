// Reading the journal back: records by column name, damage counted and stepped over, files
// of earlier versions, and files never changed by reading.
#include "storage/historycsv.h"
#include "storage/historyloader.h"
#include "storage/journalreader.h"
#include "storage/sessionjournal.h"
#include "tests/common/casename.h"
#include "tests/common/filebytes.h"
#include "tests/common/scratchdirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace kv;
namespace fs = std::filesystem;

namespace {

using kv::test::readFile;
using kv::test::writeFile;

// Current header row with its line break, put before most texts below; its size also tells a text
// with rows from a bare header.
const std::string Header = journalHeaderRow() + "\n";

// What a parse of a text gives: each delivered record's kind and one column, and the counts.
struct Parsed
{
    // An empty column still leaves the kind and the colon, as in "event:".
    std::vector<std::string> seen; // "kind:column"
    // The parser's own count of records of any kind, whether or not they were handed over.
    std::uint64_t records = 0;
    // Damaged lines plus records the handler refused by returning false.
    std::uint64_t skipped = 0;
};

Parsed parseAll(const std::string &text, JournalColumn shown)
{
    Parsed parsed;
    // The mask 0xFF stands for every kind here, including a kind the parser has no name for, as
    // the "photo" case shows.
    JournalParser parser(0xFF);
    parser.parse(text, [&](const JournalRecord &record) {
        parsed.seen.push_back(std::string(record[JournalColumn::Record]) + ":"
                              + std::string(record[shown]));
        // Accepting each record means that skipped() counts only damage in this helper.
        return true;
    });
    parsed.records = parser.records();
    parsed.skipped = parser.skipped();
    return parsed;
}

// One text with the column to show for each record, the records expected in order, and how many
// lines count as damage.
struct ParseCase
{
    const char *name;
    std::string text;
    JournalColumn column;
    std::vector<std::string> seen;
    std::uint64_t skipped;
};

class JournalText : public ::testing::TestWithParam<ParseCase>
{ };

// The whole text goes through one parse() call.
TEST_P(JournalText, DeliversWholeRecordsAndCountsDamage)
{
    const ParseCase &c = GetParam();
    const Parsed parsed = parseAll(c.text, c.column);
    EXPECT_EQ(parsed.seen, c.seen);
    EXPECT_EQ(parsed.skipped, c.skipped);
}

// Kinds left out of the mask still count in records(), and their damage still counts in skipped(),
// but they are never handed over.
TEST_P(JournalText, KindsNotWantedAreCountedButNotHandedOver)
{
    const ParseCase &c = GetParam();
    const Parsed every = parseAll(c.text, c.column);
    // The expected differentials are taken from a full parse, so their order is the file's order.
    std::vector<std::string> differentials;
    for (const std::string &seen : every.seen) {
        if (seen.starts_with("differential:"))
            differentials.push_back(seen);
    }
    Parsed some;
    // Only the Differential bit is set, so events, notes and unknown kinds never reach the
    // handler.
    JournalParser parser(kindBit(JournalRecordKind::Differential));
    parser.parse(c.text, [&](const JournalRecord &record) {
        some.seen.push_back(std::string(record[JournalColumn::Record]) + ":"
                            + std::string(record[c.column]));
        return true;
    });
    EXPECT_EQ(some.seen, differentials);
    EXPECT_EQ(parser.records(), every.records);
    EXPECT_EQ(parser.skipped(), every.skipped);
}

// The same text handed to parsePiece() in pieces of `size` bytes, each piece starting with
// the bytes the one before left; offsets are recorded too.
Parsed parseInPieces(const std::string &text, JournalColumn shown, std::size_t size)
{
    Parsed parsed;
    JournalParser parser(0xFF);
    const auto handler = [&](const JournalRecord &record) {
        parsed.seen.push_back(std::string(record[JournalColumn::Record]) + ":"
                              + std::string(record[shown]) + "@" + std::to_string(record.offset));
        return true;
    };
    // restart() is called once before the first piece; the parser then keeps its counts across the
    // parsePiece() calls.
    parser.restart();
    std::string held;
    // With size 3 and a 10-byte text the pieces start at 0, 3, 6 and 9, and the last one holds a
    // single byte.
    for (std::size_t at = 0; at < text.size(); at += size) {
        held += text.substr(at, size);
        // parsePiece() returns how many leading bytes it has used up; those are erased, and the
        // rest (an unfinished line or an open quote) waits to be joined by the next piece. Because
        // held is cut down, offsets that still match the whole parse show that the parser counts
        // them from the start of the text itself.
        held.erase(0, parser.parsePiece(held, false, handler));
    }
    // The last call says that the text ends here, so whatever is still held is settled now, for
    // example counted as damage in the OpenQuoteAtEnd case.
    parser.parsePiece(held, true, handler);
    parsed.records = parser.records();
    parsed.skipped = parser.skipped();
    return parsed;
}

TEST_P(JournalText, PiecesOfAnySizeGiveTheSameRecords)
{
    const ParseCase &c = GetParam();
    Parsed whole;
    JournalParser parser(0xFF);
    parser.parse(c.text, [&](const JournalRecord &record) {
        whole.seen.push_back(std::string(record[JournalColumn::Record]) + ":"
                             + std::string(record[c.column]) + "@" + std::to_string(record.offset));
        return true;
    });
    // Guards against a comparison of two empty lists: a text with more than a header must give at
    // least one record.
    ASSERT_FALSE(whole.seen.empty() && c.text.size() > Header.size());
    // Size 1 splits the text between every pair of bytes, including inside a doubled quote and
    // between a carriage return and its line break.
    for (std::size_t size = 1; size <= c.text.size(); ++size) {
        const Parsed pieces = parseInPieces(c.text, c.column, size);
        ASSERT_EQ(pieces.seen, whole.seen) << "pieces of " << size;
        // The whole parse's counts are read from the parser used by the parse() call above.
        ASSERT_EQ(pieces.records, parser.records()) << "pieces of " << size;
        ASSERT_EQ(pieces.skipped, parser.skipped()) << "pieces of " << size;
    }
}

// An event row of 18 fields: ClockTime holds 36000.000, and the D column is empty.
const std::string Event1 = "2024-03-05T10:00:00.000+01:00,event,1,Down,36000.000,10:00:00.00,"
                           "keyboard,,,,,,,,,,,\n";
// A differential row of 18 fields: D is 0.300, SecondTime is 36000.700, and the last field (Note)
// is empty.
const std::string Diff = "2024-03-05T10:00:01.000+01:00,differential,,,,,,Touchpad,Starting "
                         "Block,0.300,shown,Acceptable,0.30,UpTime[2],36001.000,"
                         "DownBurstStart[1],36000.700,\n";

// The case names come from each case's name field, through CaseName.
INSTANTIATE_TEST_SUITE_P(
    Journal, JournalText,
    ::testing::Values(
        ParseCase { "CurrentFile",
                    Header + Event1 + Diff,
                    JournalColumn::D,
                    { "event:", "differential:0.300" },
                    0 },
        ParseCase { "NoHeaderReadsCurrentColumns",
                    Event1 + Diff,
                    JournalColumn::ClockTime,
                    { "event:36000.000", "differential:" },
                    0 },
        ParseCase { "TornLineSkipped",
                    Header + "2024-03-05T10:00:00.500+01:00,differential,,,,,,Touchpad,Sta\n"
                        + Diff,
                    JournalColumn::D,
                    { "differential:0.300" },
                    1 },
        ParseCase { "OpenQuoteAtEndSkipped",
                    Header + Diff + "2024-03-05T10:00:02.000+01:00,note,,,,,,,,,,,,,,,,\"cut",
                    JournalColumn::D,
                    { "differential:0.300" },
                    1 },
        ParseCase {
            "QuotedLineBreakAndQuotes",
            Header
                + "2024-03-05T10:00:02.000+01:00,controller,,,,,,,,,,,,,,,,\"error: \"\"a\"\"\n"
                  "b, c\"\n"
                + Diff,
            JournalColumn::Note,
            { "controller:error: \"a\"\nb, c", "differential:" },
            0 },
        ParseCase { "ExtraColumnsRead",
                    Header + Diff.substr(0, Diff.size() - 1) + ",x,y\n",
                    JournalColumn::SecondTime,
                    { "differential:36000.700" },
                    0 },
        ParseCase { "UnknownKindNotDamage",
                    Header + "2024-03-05T10:00:02.000+01:00,photo,,,,,,,,,,,,,,,,\n" + Diff,
                    JournalColumn::D,
                    { "photo:", "differential:0.300" },
                    0 },
        ParseCase { "CarriageReturnsDropped",
                    journalHeaderRow() + "\r\n" + Diff.substr(0, Diff.size() - 1) + "\r\n\r\n",
                    JournalColumn::Note,
                    { "differential:" },
                    0 },
        ParseCase { "OlderHeaderWithFewerColumns",
                    "wall_time,record,input1_type,input2_type,d,size,verdict,readout_text\n"
                    "2024-03-05T10:00:01.000+01:00,differential,Touchpad,Starting "
                    "Block,0.300,shown,Acceptable,0.30\n",
                    JournalColumn::D,
                    { "differential:0.300" },
                    0 },
        ParseCase { "EventsTornOrWithCarriageReturns",
                    Header + Event1.substr(0, 40) + "\n" + Event1.substr(0, Event1.size() - 1)
                        + "\r\n" + Diff
                        + "wall_time,d,record\n2024-03-05T10:00:03.000+01:00,-0.020,event\n"
                          "2024-03-05T10:00:03.000+01:00,-0.030,differential\r\n",
                    JournalColumn::D,
                    { "event:", "differential:0.300", "event:-0.020", "differential:-0.030" },
                    1 },
        ParseCase { "HeaderAgainMidFile",
                    Header + Diff
                        + "wall_time,record,d\n2024-03-05T10:00:03.000+01:00,differential,-0.020\n",
                    JournalColumn::D,
                    { "differential:0.300", "differential:-0.020" },
                    0 }),
    kv::test::CaseName());

// A record the handler refuses by returning false counts as skipped, just as a damaged line does.
TEST(JournalParser, RecordsTheReaderRefusesAreCountedAsSkipped)
{
    JournalParser parser(kindBit(JournalRecordKind::Differential));
    std::vector<double> ds;
    const std::string bad = "2024-03-05T10:00:02.000+01:00,differential,,,,,,Touchpad,Starting "
                            "Block,zero,shown,Acceptable,0.00,,,,,\n";
    // The mask holds only differentials, so the event is counted but not handed over.
    parser.parse(Header + Event1 + Diff + bad, [&](const JournalRecord &record) {
        const auto differential = readDifferential(record);
        if (differential)
            ds.push_back(differential->d);
        return differential.has_value();
    });
    EXPECT_EQ(ds, std::vector<double> { 0.3 });
    // Three records: the event, Diff, and the line whose d is "zero"; only the last is refused.
    EXPECT_EQ(parser.records(), 3u);
    EXPECT_EQ(parser.skipped(), 1u);
}

struct DifferentialCase
{
    const char *name;
    std::string line;
    bool readable;
};

class DifferentialFields : public ::testing::TestWithParam<DifferentialCase>
{ };

// readDifferential() gives a value only when every field it needs parses.
TEST_P(DifferentialFields, ReadOnlyWhenWellFormed)
{
    const DifferentialCase &c = GetParam();
    JournalParser parser(0xFF);
    bool read = false;
    parser.parse(Header + c.line + "\n", [&](const JournalRecord &record) {
        read = readDifferential(record).has_value();
        return true;
    });
    EXPECT_EQ(read, c.readable);
}

// Wall time, kind, and the five empty event columns, so each case's text goes on at the first
// input type.
const std::string DiffStart = "2024-03-05T10:00:01.000+01:00,differential,,,,,,";

INSTANTIATE_TEST_SUITE_P(
    Journal, DifferentialFields,
    ::testing::Values(
        DifferentialCase {
            "Shown", DiffStart + "Touchpad,Push Button,0.300,shown,Acceptable,0.30,,,,,", true },
        DifferentialCase { "IgnoredWithoutVerdict",
                           DiffStart + "Touchpad,Push Button,-2.500,ignored,,,,,,,", true },
        DifferentialCase { "TypeAsNumber", DiffStart + "7,Push Button,0.300,shown,Early,0.30,,,,,",
                           true },
        DifferentialCase { "BadType", DiffStart + "Flipper,Push Button,0.300,shown,Early,0.30,,,,,",
                           false },
        DifferentialCase { "BadSize",
                           DiffStart + "Touchpad,Push Button,0.300,maybe,Early,0.30,,,,,", false },
        DifferentialCase { "ShownWithoutVerdict",
                           DiffStart + "Touchpad,Push Button,0.300,shown,,0.30,,,,,", false },
        DifferentialCase { "BadWallTime",
                           "2024-03-05 10:00:01,differential,,,,,,Touchpad,Push "
                           "Button,0.300,shown,Early,0.30,,,,,",
                           false },
        DifferentialCase { "ImpossibleDate",
                           "2024-02-30T10:00:01.000+01:00,differential,,,,,,Touchpad,Push "
                           "Button,0.300,shown,Early,0.30,,,,,",
                           false },
        DifferentialCase {
            "BadRuleTime",
            DiffStart
                + "Touchpad,Push "
                  "Button,0.300,shown,Early,0.30,UpTime[2],x,DownBurstStart[1],1.000,",
            false }),
    kv::test::CaseName());

TEST(MeasurementId, TextAndKeyRoundTrip)
{
    // An id is wall time, first time and second time joined by '/', with the times in seconds to
    // three decimals; the text made from the parsed key must equal the input exactly, offset and
    // milliseconds included.
    for (const std::string id : { "2024-03-05T14:03:07.125+01:00/50587.300/50587.000",
                                  "1999-12-31T23:59:59.999-05:30/0.000/86399.999",
                                  "2024-02-29T00:00:00.000+00:00/0.000/0.000" }) {
        const auto key = parseMeasurementId(id);
        ASSERT_TRUE(key) << id;
        EXPECT_EQ(measurementIdText(*key), id);
    }
    // Refused: an empty id, a missing or empty time part, a wall time that is not a date, and
    // month 13.
    for (const std::string bad :
         { "", "2024-03-05T14:03:07.125+01:00", "x/1.000/2.000",
           "2024-03-05T14:03:07.125+01:00/1.000/", "2024-13-05T14:03:07.125+01:00/1.000/2.000" })
        EXPECT_FALSE(parseMeasurementId(bad)) << bad;
}

// A measurement and a label given to it, through the real journal: the label names the row
// that the history reads back from the same files.
TEST(MeasurementId, LabelRecordFindsItsMeasurement)
{
    const kv::test::ScratchDirectory directory;
    // The last value is the offset in minutes: 60 shows up as +01:00 in the id checked below.
    LocalDateTime now { 2024, 3, 5, 14, 3, 7, 125, 60 };
    std::string line;
    {
        SessionJournalOptions options;
        // The options return now by reference, so the change to now.second later moves the label's
        // wall time as well.
        options.localDateTime = [&now] { return now; };
        SessionJournal journal(directory.path().string(), {}, options);
        // The listener receives the journaled differential line, which is parsed back below to get
        // the measurement's key.
        journal.setDifferentialListener([&](const std::string &text) { line = text; });
        const PairRule rule { { SlotKind::UpTime, 2 }, { SlotKind::DownBurstStart, 1 } };
        // The two times 50587.3 and 50587.0 become the first and second parts of the id.
        journal.differentialEvaluated({ InputKind::Touchpad, InputKind::StartingBlock, 0.3,
                                        ReadoutDecision { Verdict::Acceptable, "0.30" }, rule,
                                        50587.3, 50587.0 });
        std::optional<MeasurementKey> key;
        JournalParser parser(kindBit(JournalRecordKind::Differential));
        // The line has no header, so it is read with the current columns.
        parser.parse(line, [&](const JournalRecord &record) {
            key = readDifferential(record)->key;
            return true;
        });
        ASSERT_TRUE(key);
        // Wall time 14:03:07.125 at offset 60 minutes, then 50587.3 and 50587.0 written to three
        // decimals.
        EXPECT_EQ(measurementIdText(*key), "2024-03-05T14:03:07.125+01:00/50587.300/50587.000");
        // The label is journaled 23 seconds after the measurement, with its own wall time.
        now.second = 30;
        MeasurementLabels labels;
        // The values hold the ';' and '=' signs the label field uses as separators, along with
        // quotes, a '%' and a line break, and they must all come back unchanged.
        labels[LabelField::Athlete] = "Ann; \"the\" =fast%";
        labels[LabelField::Note] = "two\nlines";
        journal.appendLabels(*key, labels);
        // Written lines are waited for here, inside the scope, before the files are read back.
        ASSERT_TRUE(journal.waitUntilWritten(std::chrono::seconds(30)));
    }
    std::vector<HistoryBatch> batches;
    loadHistory(directory.path().string(), {},
                [&](HistoryBatch &&batch) { batches.push_back(std::move(batch)); });
    // One day file gives one batch, with its label attached to a row.
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].labels.size(), 1u);
    EXPECT_EQ(batches[0].labels[0].second[LabelField::Athlete], "Ann; \"the\" =fast%");
    EXPECT_EQ(batches[0].labels[0].second[LabelField::Note], "two\nlines");
    // One physical line per label record, whatever the labels hold.
    const std::string text = readFile(directory.path() / "journal-2024-03-05.csv");
    // Three line breaks: header, differential and label. So the Note's line break cannot be stored
    // as a raw one.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

struct NextCase
{
    const char *name;
    std::string heat;
    std::string leg;
    std::string nextHeat;
    std::string nextLeg;
};

class NextLabels : public ::testing::TestWithParam<NextCase>
{ };

// Every field other than heat and leg is copied unchanged, as the event check shows.
TEST_P(NextLabels, LegCountsOneToFourThenNextHeat)
{
    const NextCase &c = GetParam();
    MeasurementLabels labels;
    labels[LabelField::Event] = "4x100 medley";
    labels[LabelField::Heat] = c.heat;
    labels[LabelField::Leg] = c.leg;
    const MeasurementLabels next = nextLabels(labels);
    EXPECT_EQ(next[LabelField::Heat], c.nextHeat);
    EXPECT_EQ(next[LabelField::Leg], c.nextLeg);
    EXPECT_EQ(next[LabelField::Event], "4x100 medley");
}

// A numeric leg below 4 goes up by one. Leg 4, or any higher number such as 7, goes back to 1 and
// adds one to a numeric heat; a text heat stays as it is. An empty leg or a text leg is left
// alone.
INSTANTIATE_TEST_SUITE_P(Labels, NextLabels,
                         ::testing::Values(NextCase { "OneToTwo", "3", "1", "3", "2" },
                                           NextCase { "ThreeToFour", "3", "3", "3", "4" },
                                           NextCase { "FourToOneNextHeat", "3", "4", "4", "1" },
                                           NextCase { "FourWithTextHeat", "final", "4", "final",
                                                      "1" },
                                           NextCase { "NoLegNoCount", "3", "", "3", "" },
                                           NextCase { "TextLegKept", "3", "anchor", "3", "anchor" },
                                           NextCase { "BeyondFourBackToOne", "3", "7", "4", "1" }),
                         kv::test::CaseName());

// A match is a substring in any field, whatever its case, and the empty text matches any labels.
TEST(Labels, SearchIgnoresCaseInEveryField)
{
    MeasurementLabels labels;
    labels[LabelField::Athlete] = "Ann Berger";
    labels[LabelField::Note] = "false START";
    EXPECT_TRUE(labelsContain(labels, "berg"));
    EXPECT_TRUE(labelsContain(labels, "start"));
    EXPECT_TRUE(labelsContain(labels, ""));
    EXPECT_FALSE(labelsContain(labels, "eva"));
}

// Path of a fixture folder by name, under the directory given by KV_STORAGE_FIXTURES.
fs::path fixture(const char *name) { return fs::path(KV_STORAGE_FIXTURES) / name; }

TEST(JournalFiles, OlderFormatReadsEveryDifferential)
{
    std::vector<HistoryRow> rows;
    const HistoryLoadSummary summary
        = loadHistory(fixture("oldformat").string(), {}, [&](HistoryBatch &&batch) {
              rows.insert(rows.end(), batch.rows.begin(), batch.rows.end());
          });
    EXPECT_EQ(summary.skipped, 0u);
    // Six records of any kind, of which three are differentials that become rows.
    EXPECT_EQ(summary.records, 6u);
    ASSERT_EQ(rows.size(), 3u);
    // Newest first.
    EXPECT_EQ(rows[0].dMs, -10);
    EXPECT_EQ(rows[0].kind(), MeasurementKind::StartReaction);
    EXPECT_EQ(rows[0].verdict, Verdict::Early);
    EXPECT_FALSE(rows[1].shown);
    EXPECT_EQ(rows[2].dMs, 300);
    EXPECT_EQ(rows[2].readout(), "0.30");
    EXPECT_EQ(rows[2].kind(), MeasurementKind::RelayTakeover);
    // Without rule times, the time shown is when the line was journaled.
    EXPECT_EQ(timeOfDayText(rows[2].secondEdgeMs()), "14:00:50.300");
}

// Reading must leave each journal file's bytes and modification time as they were.
TEST(JournalFiles, DamagedLinesAreCountedAndTheRestRead)
{
    const fs::path folder = fixture("damaged");
    std::vector<std::string> before;
    std::vector<fs::file_time_type> times;
    for (const auto &file : listJournalFiles(folder.string())) {
        before.push_back(readFile(file.path));
        times.push_back(fs::last_write_time(file.path));
    }

    std::vector<HistoryBatch> batches;
    const HistoryLoadSummary summary = loadHistory(
        folder.string(), {}, [&](HistoryBatch &&batch) { batches.push_back(std::move(batch)); });
    // The torn differential, the one whose d is no number, and the torn last line.
    EXPECT_EQ(summary.skipped, 3u);
    // Two files are read, but only one batch arrives, so the other gives no rows.
    EXPECT_EQ(summary.files, 2u);
    ASSERT_EQ(batches.size(), 1u);
    std::vector<int> ds;
    for (const auto &row : batches[0].rows)
        ds.push_back(row.dMs);
    // Three rows remain once the three damaged lines are stepped over.
    EXPECT_EQ(ds, (std::vector<int> { -20, 150, 250 }));
    ASSERT_EQ(batches[0].labels.size(), 1u);
    // Each label pairs a row's index within its batch with the labels, here index 1, the 150 row.
    EXPECT_EQ(batches[0].labels[0].first, 1u);
    EXPECT_EQ(batches[0].labels[0].second[LabelField::Athlete], "Eva");

    // The listing is taken again; the comparison pairs files by position, so it relies on the same
    // order both times.
    std::size_t i = 0;
    for (const auto &file : listJournalFiles(folder.string())) {
        EXPECT_EQ(readFile(file.path), before[i]) << file.path;
        EXPECT_EQ(fs::last_write_time(file.path), times[i]) << file.path;
        ++i;
    }
}

// A label record with every column empty except the last (Note), which holds
// measurement=<id>;athlete=<name>.
std::string labelLine(const std::string &wall, const std::string &id, const std::string &athlete)
{
    return wall + ",label,,,,,,,,,,,,,,,,measurement=" + id + ";athlete=" + athlete + "\n";
}

// A differential row at offset +01:00 whose first and second times come as text, so the test
// chooses the id.
std::string diffLine(const std::string &date, const std::string &time, const char *d,
                     const char *first, const char *second)
{
    return date + "T" + time + ".000+01:00,differential,,,,,,Touchpad,Starting Block," + d
        + ",shown,Acceptable,0.30,UpTime[2]," + first + ",DownBurstStart[1]," + second + ",\n";
}

TEST(JournalFiles, NewestLabelWinsAndDayRangeKeepsLaterLabels)
{
    const kv::test::ScratchDirectory directory;
    const fs::path dir = directory.path();
    const std::string id1 = "2024-03-01T10:00:00.000+01:00/36000.300/36000.000";
    // Day 1 holds the 0.300 measurement (id1), two labels for it, and a later 0.100 measurement.
    writeFile(dir / "journal-2024-03-01.csv",
              Header + diffLine("2024-03-01", "10:00:00", "0.300", "36000.300", "36000.000")
                  + labelLine("2024-03-01T10:00:01.000+01:00", id1, "first")
                  + labelLine("2024-03-01T10:00:02.000+01:00", id1, "second")
                  + diffLine("2024-03-01", "11:00:00", "0.100", "39600.100", "39600.000"));
    // Day 2 holds its own row and a newer label for day 1's measurement.
    writeFile(dir / "journal-2024-03-02.csv",
              Header + diffLine("2024-03-02", "10:00:00", "0.200", "36000.200", "36000.000")
                  + labelLine("2024-03-02T12:00:00.000+01:00", id1, "third"));
    // Day 3 holds labels only, so it gives no rows, but its labels still apply.
    writeFile(dir / "journal-2024-03-03.csv",
              Header + labelLine("2024-03-03T08:00:00.000+01:00", id1, "fourth")
                  + labelLine("2024-03-03T08:00:01.000+01:00", id1, "fifth"));
    // notes.csv is not named like a day file, so its row is never read.
    writeFile(dir / "notes.csv",
              Header + diffLine("2024-03-04", "10:00:00", "0.400", "1.400", "1.000"));

    struct Seen
    {
        std::string file;
        int d;
        std::string athlete;
    };
    // Flattens the batches into one list, giving each row the athlete of the label whose index
    // matches the row's position in its batch.
    const auto load = [&](HistoryLoadOptions options) {
        std::vector<Seen> seen;
        loadHistory(dir.string(), options, [&](HistoryBatch &&batch) {
            for (std::size_t i = 0; i < batch.rows.size(); ++i) {
                std::string athlete;
                for (const auto &[index, labels] : batch.labels) {
                    if (index == i)
                        athlete = labels[LabelField::Athlete];
                }
                seen.push_back(
                    { fs::path(batch.filePath).filename().string(), batch.rows[i].dMs, athlete });
            }
        });
        return seen;
    };
    // Newest file first and, within a file, newest row first: 200, then 100 and 300. The 300 row
    // carries "fifth", the label with the latest wall time, from day 3.
    const auto all = load({});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].file, "journal-2024-03-02.csv");
    EXPECT_EQ(all[1].d, 100);
    EXPECT_EQ(all[2].d, 300);
    EXPECT_EQ(all[2].athlete, "fifth");

    // Limited to 1 March, rows come only from that day, but labels from later days' files still
    // apply.
    HistoryLoadOptions firstDay;
    firstDay.firstDay = parseIsoDate("2024-03-01");
    firstDay.lastDay = parseIsoDate("2024-03-01");
    const auto one = load(firstDay);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[1].athlete, "fifth");

    // With only a first day, every day from 2 March on is read; 3 March adds no row.
    HistoryLoadOptions secondDay;
    secondDay.firstDay = parseIsoDate("2024-03-02");
    const auto two = load(secondDay);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].d, 200);
}

// A day file copied into another day's file, and a line doubled within one file (journals
// merged by hand): each measurement is one row, with its labels, wherever its copies lie.
TEST(JournalFiles, MeasurementInTheJournalTwiceIsOneRow)
{
    const kv::test::ScratchDirectory directory;
    const fs::path dir = directory.path();
    const std::string id1 = "2024-03-01T10:00:00.000+01:00/36000.300/36000.000";
    // Day 1's rows and its label, copied below into day 2's file after a second header.
    const std::string firstDay
        = diffLine("2024-03-01", "10:00:00", "0.300", "36000.300", "36000.000")
        + diffLine("2024-03-01", "11:00:00", "0.100", "39600.100", "39600.000")
        + labelLine("2024-03-01T11:00:01.000+01:00", id1, "Ann");
    writeFile(dir / "journal-2024-03-01.csv",
              Header + firstDay
                  + diffLine("2024-03-01", "11:00:00", "0.100", "39600.100", "39600.000"));
    writeFile(dir / "journal-2024-03-02.csv",
              Header + diffLine("2024-03-02", "10:00:00", "0.200", "36000.200", "36000.000")
                  + Header + firstDay);

    MeasurementHistory history;
    const HistoryLoadSummary summary = loadHistory(
        dir.string(), {}, [&](HistoryBatch &&batch) { appendBatch(history, std::move(batch)); });
    // Neither the second header nor the repeated lines count as damage.
    EXPECT_EQ(summary.skipped, 0u);
    std::vector<int> ds;
    for (std::size_t i = 0; i < history.size(); ++i)
        ds.push_back(history.row(i).dMs);
    // Newest file first, its lines from the last: the merged copies come before its own row.
    EXPECT_EQ(ds, (std::vector<int> { 100, 300, 200 }));
    ASSERT_EQ(history.size(), 3u);
    // Row 1 is the 300 measurement, whose label was found with one of its copies.
    EXPECT_EQ(history.labels(1)[LabelField::Athlete], "Ann");
    // Every export reads the same rows: the CSV has one line per measurement.
    const std::string csv = (dir / "out.csv").string();
    // An empty returned text means the file was written.
    ASSERT_EQ(writeHistoryCsv(csv, history, { 0, 1, 2 }), "");
    const std::string text = readFile(csv);
    // Four line breaks for three measurements: one line besides the rows, and no line for any
    // copy.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
}

TEST(JournalFiles, LargeFileReadInPiecesGivesEveryRecordOnce)
{
    // Far more than one piece of the reader, with quoted line breaks across the pieces'
    // edges, a header again halfway and a torn line at the end.
    std::string text = Header;
    // With i from 0 to 39999, every seventh i (0, 7, ..., 39998) adds a note, 5715 of them.
    for (int i = 0; i < 40'000; ++i) {
        text += Diff;
        if (i % 7 == 0)
            text += "2024-03-05T10:00:02.000+01:00,controller,,,,,,,,,,,,,,,,\"line "
                + std::to_string(i) + "\nnext, \"\"quoted\"\"\"\n";
        // Halfway, a three-column header with one row of its own, then the full header again so
        // that later rows use the current columns.
        if (i == 20'000)
            text += "wall_time,record,d\n2024-03-05T10:00:03.000+01:00,differential,-0.020\n"
                + Header;
    }
    // Ends with no line break, cut short in mid-field.
    text += "2024-03-05T10:00:05.000+01:00,differential,,,,,,Touch";
    const kv::test::ScratchDirectory directory;
    const fs::path path = directory.path() / "journal-2024-03-05.csv";
    writeFile(path, text);

    for (const bool unfinished : { false, true }) {
        // When the file is taken as still being written, the expected records come from the text
        // up to and including its last line break.
        const std::string whole = unfinished ? text.substr(0, text.rfind('\n') + 1) : text;
        std::vector<std::string> expected;
        JournalParser wholeParser(0xFF);
        wholeParser.parse(whole, [&](const JournalRecord &record) {
            expected.push_back(std::string(record[JournalColumn::D]) + "|"
                               + std::string(record[JournalColumn::Note]) + "@"
                               + std::to_string(record.offset));
            return true;
        });
        std::vector<std::string> seen;
        JournalParser parser(0xFF);
        std::string error;
        // parseJournalFile() reads the file in pieces through the given parser; it returns false
        // with a reason in error when it cannot read, and its last argument says whether an
        // unfinished last line is expected.
        ASSERT_TRUE(parseJournalFile(
            path.string(), parser,
            [&](const JournalRecord &record) {
                seen.push_back(std::string(record[JournalColumn::D]) + "|"
                               + std::string(record[JournalColumn::Note]) + "@"
                               + std::to_string(record.offset));
                return true;
            },
            error, unfinished))
            << error;
        // 40000 Diff rows, 5715 notes (40000 / 7 rounds down to 5714, plus one because i = 0
        // counts), and the row under the short header: 45716. The torn last line is never handed
        // over.
        EXPECT_EQ(seen.size(), 40'000u + 40'000u / 7 + 1 + 1);
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(parser.records(), wholeParser.records());
        // Counted as damage only when the file is not taken as still being written.
        EXPECT_EQ(parser.skipped(), unfinished ? 0u : 1u);
    }
}

TEST(JournalFiles, ParsingAFileThatIsNotThereSaysWhy)
{
    const kv::test::ScratchDirectory directory;
    JournalParser parser(0xFF);
    std::string error;
    const fs::path missing = directory.path() / "journal-2024-03-05.csv";
    EXPECT_FALSE(parseJournalFile(
        missing.string(), parser, [](const JournalRecord &) { return true; }, error));
    // The error names the missing path.
    EXPECT_NE(error.find(missing.string()), std::string::npos) << error;
    // A directory path fails as well.
    EXPECT_FALSE(parseJournalFile(
        directory.path().string(), parser, [](const JournalRecord &) { return true; }, error));
}

TEST(JournalFiles, LongDayComesInBoundedBatchesNewestFirstWithItsLabels)
{
    // More rows than three batches hold, with labels on rows at the batches' edges.
    constexpr int Rows = 2 * static_cast<int>(HistoryBatchRows) + 1000;
    // Clock text for row i, 500 ms apart from 10:00:00; for example, i = 3 gives 36001500 ms, that
    // is 10:00:01.500.
    const auto timeText = [](int i) {
        const int ms = 36'000'000 + i * 500;
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", ms / 3'600'000, ms / 60'000 % 60,
                      ms / 1000 % 60, ms % 1000);
        return std::string(text);
    };
    // Seconds with three decimals. Adding 1000 and dropping the first digit pads the milliseconds:
    // 5 ms becomes "1005" and then "005", and i = 1 with 300 added gives "36000.800".
    const auto secondsText = [](int i, int plusMs) {
        const int ms = 36'000'000 + i * 500 + plusMs;
        return std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1);
    };
    // Newest-first positions of the labelled rows, and the measurement each one is.
    const std::vector<int> labelledRows
        = { 0, static_cast<int>(HistoryBatchRows) - 1, static_cast<int>(HistoryBatchRows),
            2 * static_cast<int>(HistoryBatchRows), Rows - 1 };
    std::string text = Header;
    std::string labels;
    for (int i = 0; i < Rows; ++i) {
        const std::string wall = "2024-03-01T" + timeText(i) + "+01:00";
        const std::string first = secondsText(i, 300);
        const std::string second = secondsText(i, 0);
        text += wall
            + ",differential,,,,,,Touchpad,Starting Block,0.300,shown,Acceptable,0.30,"
              "UpTime[2],"
            + first + ",DownBurstStart[1]," + second + ",\n";
        // The last line written is the newest, so line i lies at newest-first position Rows - 1 -
        // i.
        const int row = Rows - 1 - i;
        if (std::find(labelledRows.begin(), labelledRows.end(), row) != labelledRows.end())
            labels += labelLine("2024-03-01T23:00:00.000+01:00", wall + "/" + first + "/" + second,
                                "row" + std::to_string(row));
    }
    const kv::test::ScratchDirectory directory;
    writeFile(directory.path() / "journal-2024-03-01.csv", text + labels);

    std::vector<std::size_t> sizes;
    MeasurementHistory history;
    const auto summary = loadHistory(directory.path().string(), {}, [&](HistoryBatch &&batch) {
        sizes.push_back(batch.rows.size());
        appendBatch(history, std::move(batch));
    });
    EXPECT_EQ(summary.skipped, 0u);
    // Batches are bounded at HistoryBatchRows rows each; because they come newest first, the 1000
    // left over come last.
    EXPECT_EQ(sizes, (std::vector<std::size_t> { HistoryBatchRows, HistoryBatchRows, 1000 }));
    ASSERT_EQ(history.size(), static_cast<std::size_t>(Rows));
    // The second edge falls strictly from row to row, so the batches join in newest-first order
    // with no overlap.
    for (std::size_t row = 1; row < history.size(); ++row)
        ASSERT_GT(history.row(row - 1).secondEdgeMs(), history.row(row).secondEdgeMs()) << row;
    for (int row = 0; row < Rows; ++row) {
        const bool labelled
            = std::find(labelledRows.begin(), labelledRows.end(), row) != labelledRows.end();
        // Labels land on their own rows, including those at the batches' edges.
        EXPECT_EQ(history.labels(static_cast<std::size_t>(row))[LabelField::Athlete],
                  labelled ? "row" + std::to_string(row) : "")
            << row;
    }
}

// What a history reading gave: each row's id, d and athlete, in the table's order.
struct ReadHistory
{
    std::vector<std::string> rows;
    HistoryLoadSummary summary;
};

// Reads the history into a table and writes each row as "secondEdgeMs/dMs/athlete".
ReadHistory readHistory(const fs::path &directory, bool newestRowsFirst, bool stopAtFirstBatch)
{
    HistoryLoadOptions options;
    options.newestRowsFirst = newestRowsFirst;
    // The stop flag is passed to loadHistory; when it is set in the first batch's handler, the
    // reading ends, and the summary counts only what came before.
    std::atomic<bool> stop { false };
    MeasurementHistory history;
    ReadHistory read;
    read.summary = loadHistory(
        directory.string(), options,
        [&](HistoryBatch &&batch) {
            appendBatch(history, std::move(batch));
            // Set on every batch, and true only when the reading is to end after the first.
            stop = stopAtFirstBatch;
        },
        &stop);
    for (std::size_t i = 0; i < history.size(); ++i) {
        const HistoryRow &row = history.row(i);
        // For example, "36005050/50/" is a row with no athlete.
        read.rows.push_back(std::to_string(row.secondEdgeMs()) + "/" + std::to_string(row.dMs) + "/"
                            + history.labels(i)[LabelField::Athlete]);
    }
    return read;
}

// A long newest day is read from its end first, so its newest rows show before the rest is
// read; where its last lines might read otherwise than in the whole file (a quote or a header
// before them), it is read whole first. Either way the rows, their order and their labels are
// those of the whole reading.
TEST(JournalFiles, NewestRowsOfALongDayComeFirstAsTheWholeReadingGivesThem)
{
    // The assertion further down makes sure the text is over four times the end read first.
    constexpr int Rows = 40'000; // over four times the end read first
    // Row i's wall time, 2 seconds apart from 01:00:00; i = 0 gives 2024-03-01T01:00:00.000+01:00.
    const auto wallOf = [](int i) {
        const int ms = 3'600'000 + i * 2000;
        char text[48];
        std::snprintf(text, sizeof text, "2024-03-01T%02d:%02d:%02d.%03d+01:00", ms / 3'600'000,
                      ms / 60'000 % 60, ms / 1000 % 60, ms % 1000);
        return std::string(text);
    };
    // Row i's line: second time 3600 + 2i seconds, first time 0.300 later, and its id returned
    // through id.
    const auto rowLine = [&](int i, std::string &id) {
        const std::string second = std::to_string(3600 + i * 2) + ".000";
        const std::string first = std::to_string(3600 + i * 2) + ".300";
        id = wallOf(i) + "/" + first + "/" + second;
        return wallOf(i)
            + ",differential,,,,,,Touchpad,Starting Block,0.300,shown,Acceptable,0.30,UpTime[2],"
            + first + ",DownBurstStart[1]," + second + ",\n";
    };
    // The newest row's id, for the label cases.
    std::string newestId;
    rowLine(Rows - 1, newestId);
    // Swaps the names first_time and second_time. The spare name secnd_time has the same length as
    // first_time, so the three replacements never find each other's text; every row after this
    // header reads its two times the other way round.
    std::string swappedHeader = Header;
    swappedHeader.replace(swappedHeader.find("first_time"), 10, "secnd_time");
    swappedHeader.replace(swappedHeader.find("second_time"), 11, "first_time");
    swappedHeader.replace(swappedHeader.find("secnd_time"), 10, "second_time");
    // Fake rows inside one quoted note, longer than the end read first.
    std::string quotedRows = "2024-03-01T01:00:00.000+01:00,note,,,,,,,,,,,,,,,,\"text\n";
    for (int i = 0; i < 12'000; ++i) {
        std::string id;
        quotedRows += rowLine(Rows + i, id);
    }
    quotedRows += "\"\n";
    // A quote that never closes, so in the whole reading every line after it belongs to one note.
    const std::string openQuote
        = "2024-03-01T01:00:00.000+01:00,note,,,,,,,,,,,,,,,,\"unfinished\n";

    struct Case
    {
        const char *name;
        std::string early; // after the header
        std::string late; // before the last rows
        // How many rows come after late, which makes them the last of the file.
        int lastRows;
        // Whether the first batch is expected to come from the end read alone, before the whole
        // file is read.
        bool fromTheEnd;
        // The athlete expected on the newest row; empty means no label.
        const char *newestAthlete;
    };
    const Case cases[] = {
        { "PlainDay", "", "", 10, true, "" },
        { "LabelFarBeforeItsRow", labelLine(wallOf(0), newestId, "early"), "", 10, true, "early" },
        { "NewerLabelInTheLastLinesWins", labelLine(wallOf(0), newestId, "early"),
          labelLine(wallOf(Rows), newestId, "late"), 10, true, "late" },
        { "QuotedLineBreaksAcrossTheEndsStart", "", quotedRows, 10, false, "" },
        { "HeaderChangingTheColumnsBeforeTheEnd", swappedHeader, "", 10, false, "" },
        // Rows after the quote, more than the end read first holds.
        { "QuoteLeftOpenBeforeTheEnd", "", openQuote, 12'000, false, "" },
        { "QuoteLeftOpenAtTheEnd", "", openQuote, 10, false, "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = Header + c.early;
        std::string id;
        for (int i = 0; i < Rows - c.lastRows; ++i)
            text += rowLine(i, id);
        text += c.late;
        for (int i = Rows - c.lastRows; i < Rows; ++i)
            text += rowLine(i, id);
        // The text must be over four times the end read first, so that reading the end alone gives
        // fewer rows than the whole.
        ASSERT_GT(text.size(), 4 * HistoryTailBytes);
        const kv::test::ScratchDirectory directory;
        writeFile(directory.path() / "journal-2024-03-01.csv", text);

        const ReadHistory whole = readHistory(directory.path(), false, false);
        const ReadHistory endFirst = readHistory(directory.path(), true, false);
        ASSERT_FALSE(whole.rows.empty());
        // Both orders must give the same rows, in the same order, with the same labels.
        EXPECT_EQ(endFirst.rows, whole.rows);
        EXPECT_EQ(endFirst.summary.records, whole.summary.records);
        EXPECT_EQ(endFirst.summary.skipped, whole.summary.skipped);
        // The newest row ends in "/" followed by the expected athlete, or in "/" alone when there
        // is none.
        EXPECT_TRUE(whole.rows.front().ends_with(std::string("/") + c.newestAthlete))
            << whole.rows.front();
        // Stopped at the first batch: the file was read whole before it, or not.
        const ReadHistory first = readHistory(directory.path(), true, true);
        EXPECT_FALSE(first.rows.empty());
        // A file is counted only once it has been read whole: 0 when the first batch came from the
        // end alone, 1 when the whole file was read before it.
        EXPECT_EQ(first.summary.files, c.fromTheEnd ? 0u : 1u);
    }
}

TEST(JournalFiles, LineStillBeingWrittenInTheNewestFileIsNotDamage)
{
    const kv::test::ScratchDirectory directory;
    writeFile(directory.path() / "journal-2024-03-01.csv",
              Header + diffLine("2024-03-01", "10:00:00", "0.300", "36000.300", "36000.000")
                  + "2024-03-01T10:00:05.000+01:00,differential,,,,,,Touch");
    std::size_t rows = 0;
    const auto summary = loadHistory(directory.path().string(), {},
                                     [&](HistoryBatch &&batch) { rows += batch.rows.size(); });
    EXPECT_EQ(rows, 1u);
    // Unlike an unfinished file read with the flag off, this last line is not counted as damage.
    EXPECT_EQ(summary.skipped, 0u);
}

// Lanes share the journal folder, each with its own day files: every lane's are the journal,
// by their day and lane, and nothing else named like them is.
TEST(JournalFiles, EveryLanesFilesAreListedByDayAndLane)
{
    const kv::test::ScratchDirectory directory;
    const fs::path dir = directory.path();
    // Accepted: journal-<date>.csv and journal-<date>-lane<N>.csv. Refused: lane0, lane11, a
    // leading zero, a missing number or word, a missing dash, another suffix, a date that does not
    // exist, and a directory with an accepted name.
    for (const char *name :
         { "journal-2024-03-02-lane4.csv", "journal-2024-03-01-lane10.csv",
           "journal-2024-03-01-lane3.csv", "journal-2024-03-01.csv", "journal-2024-03-02.csv",
           // Not a lane's day file:
           "journal-2024-03-01-lane0.csv", "journal-2024-03-01-lane11.csv",
           "journal-2024-03-01-lane03.csv", "journal-2024-03-01-lane.csv",
           "journal-2024-03-01-3.csv", "journal-2024-03-01lane3.csv",
           "journal-2024-03-01-lane3.csv.bak", "journal-2024-02-30-lane3.csv",
           "journal-carried-notes-lane3.txt", "journal-2024-03-01-lane3.txt" })
        writeFile(dir / name, Header);
    fs::create_directory(dir / "journal-2024-03-03-lane5.csv");

    std::vector<std::string> listed;
    for (const JournalFile &file : listJournalFiles(dir.string()))
        listed.push_back(fs::path(file.path).filename().string() + " " + isoDateText(file.day) + " "
                         + std::to_string(file.lane));
    // Listed by day, then by lane number as a number (3 before 10), with a file without a lane as
    // lane 0.
    EXPECT_EQ(listed,
              (std::vector<std::string> {
                  "journal-2024-03-01.csv 2024-03-01 0",
                  "journal-2024-03-01-lane3.csv 2024-03-01 3",
                  "journal-2024-03-01-lane10.csv 2024-03-01 10",
                  "journal-2024-03-02.csv 2024-03-02 0",
                  "journal-2024-03-02-lane4.csv 2024-03-02 4",
              }));
}

// The history (and every export, which reads it the same way) holds every lane's rows, newest
// day first. Each lane's newest file may still be being written, so a last line without its
// line break there is not damage; in an older file of a lane it is. A label given in one
// lane's window to another lane's measurement is that measurement's, wherever it lies.
TEST(JournalFiles, HistoryReadsEveryLaneWithEachLanesNewestFileStillBeingWritten)
{
    const kv::test::ScratchDirectory directory;
    const fs::path dir = directory.path();
    const std::string unfinished = "2024-03-02T10:00:05.000+01:00,differential,,,,,,Touch";
    const std::string lane4Id = "2024-03-01T10:00:04.000+01:00/36004.040/36004.000";
    writeFile(dir / "journal-2024-03-01.csv",
              Header + diffLine("2024-03-01", "10:00:00", "0.100", "36000.100", "36000.000"));
    // An older lane 3 file, so its unfinished last line counts as damage.
    writeFile(dir / "journal-2024-03-01-lane3.csv",
              Header + diffLine("2024-03-01", "10:00:03", "0.030", "36003.030", "36003.000")
                  + unfinished); // torn: lane 3 wrote on the next day
    // Lane 3's newest file, which holds a label for lane 4's measurement.
    writeFile(dir / "journal-2024-03-02-lane3.csv",
              Header + diffLine("2024-03-02", "10:00:03", "0.033", "36003.033", "36003.000")
                  + labelLine("2024-03-02T10:00:04.000+01:00", lane4Id, "Ann") + unfinished);
    // Lane 4's only file is its newest one, so its unfinished line is not damage.
    writeFile(dir / "journal-2024-03-01-lane4.csv",
              Header + diffLine("2024-03-01", "10:00:04", "0.040", "36004.040", "36004.000")
                  + unfinished);
    writeFile(dir / "journal-2024-03-02-lane5.csv",
              Header + diffLine("2024-03-02", "10:00:05", "0.050", "36005.050", "36005.000")
                  + unfinished);

    for (const bool newestRowsFirst : { false, true }) {
        const ReadHistory read = readHistory(dir, newestRowsFirst, false);
        // Newest day first, and within a day the higher lane first: lanes 5 and 3 on 2 March, then
        // lanes 4, 3 and 0 on 1 March. The label written in lane 3's file reaches lane 4's row.
        EXPECT_EQ(read.rows,
                  (std::vector<std::string> { "36005050/50/", "36003033/33/", "36004040/40/Ann",
                                              "36003030/30/", "36000100/100/" }))
            << newestRowsFirst;
        EXPECT_EQ(read.summary.files, 5u);
        EXPECT_EQ(read.summary.skipped, 1u) << "only lane 3's older file is torn";
    }
}

// Lanes fed at the same instant can journal measurements with the same id: each lane's is a
// row of its own with its own lane's label, where one file copied into another is one row.
TEST(JournalFiles, LanesMeasuringAtOnceKeepEachTheirRowAndLabel)
{
    const kv::test::ScratchDirectory directory;
    const fs::path dir = directory.path();
    const std::string id = "2024-03-01T10:00:04.000+01:00/36004.040/36004.000";
    const std::string line = diffLine("2024-03-01", "10:00:04", "0.040", "36004.040", "36004.000");
    // Each lane's file has the same line twice and a label naming the same id.
    for (const char *lane : { "3", "4" })
        writeFile(
            dir / ("journal-2024-03-01-lane" + std::string(lane) + ".csv"),
            Header + line + line
                + labelLine("2024-03-01T10:00:05.000+01:00", id, std::string("lane ") + lane));
    for (const bool newestRowsFirst : { false, true }) {
        const ReadHistory read = readHistory(dir, newestRowsFirst, false);
        // Two rows with one id: each lane keeps one row with its own label, and the repeated line
        // within a file becomes no second row.
        EXPECT_EQ(read.rows,
                  (std::vector<std::string> { "36004040/40/lane 4", "36004040/40/lane 3" }))
            << newestRowsFirst;
    }
}

TEST(JournalFiles, LoaderThreadStreamsNewestFirstAndStopsWhenDestroyed)
{
    const kv::test::ScratchDirectory directory;
    std::vector<std::string> names;
    // 28 day files of 2000 rows each; the names are put in front, so the list ends newest first.
    for (int d = 1; d <= 28; ++d) {
        char date[16];
        std::snprintf(date, sizeof date, "2024-02-%02d", d);
        // Each day its own measurements: the same one twice would be one row.
        std::string day = Header;
        for (int i = 0; i < 2000; ++i)
            day += diffLine(date, "10:00:00", "0.300", std::to_string(36000 + i).c_str(), "1.000");
        const std::string name = "journal-" + std::string(date) + ".csv";
        writeFile(directory.path() / name, day);
        names.insert(names.begin(), name);
    }

    std::vector<std::string> files;
    std::promise<HistoryLoadSummary> done;
    {
        // The loader reads on a thread of its own, calls the batch callback for each batch, and
        // calls the last callback once with the summary.
        HistoryLoader loader(
            directory.path().string(), {},
            [&](HistoryBatch &&batch) {
                files.push_back(fs::path(batch.filePath).filename().string());
            },
            [&](const HistoryLoadSummary &summary) { done.set_value(summary); });
        auto finished = done.get_future();
        // The future is set by the finished callback and waited for up to 30 seconds.
        ASSERT_EQ(finished.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        // 28 × 2000 = 56000 records.
        EXPECT_EQ(finished.get().records, 28u * 2000u);
    }
    // One batch per file, newest day first.
    EXPECT_EQ(files, names);

    // Destroyed at once: it stops between two files, tells that it finished, and calls
    // nothing afterwards.
    std::atomic<int> batches { 0 };
    std::atomic<bool> finished { false };
    {
        // Destroyed right away: the destructor stops the reading.
        HistoryLoader loader(
            directory.path().string(), {}, [&](HistoryBatch &&) { ++batches; },
            [&](const HistoryLoadSummary &) { finished = true; });
    }
    // The finished callback has run by the time the destructor returns.
    EXPECT_TRUE(finished);
    const int seen = batches.load();
    // Waits 20 ms to catch any batch callback still on its way; the count must not change.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(batches.load(), seen);
}

TEST(JournalFiles, MissingFolderIsAnEmptyHistory)
{
    std::size_t batches = 0;
    // A folder that does not exist gives no batches, no files and no failure.
    const auto summary
        = loadHistory("/nonexistent/kv330-history", {}, [&](HistoryBatch &&) { ++batches; });
    EXPECT_EQ(batches, 0u);
    EXPECT_EQ(summary.files, 0u);
}

} // namespace
