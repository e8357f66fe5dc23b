// The history's rows: texts, filters, live and streamed rows meeting, the coach's summary,
// and the CSV export with its quoting and formula guard.
#include "storage/historycsv.h"
#include "storage/measurementhistory.h"
#include "tests/common/casename.h"
#include "tests/common/scratchdirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace kv;

namespace {

HistoryRow makeRow(const char *date, int secondOfDay, int dMs, InputType type1, InputType type2,
                   bool shown = true)
{
    JournalDifferential differential;
    const auto day = parseIsoDate(date);
    civilDate(*day, differential.wall.year, differential.wall.month, differential.wall.day);
    differential.wall.hour = secondOfDay / 3600;
    differential.wall.minute = secondOfDay / 60 % 60;
    differential.wall.second = secondOfDay % 60;
    differential.input1Type = type1;
    differential.input2Type = type2;
    differential.d = dMs / 1000.0;
    differential.shown = shown;
    const double threshold = isTolerancePair(type1, type2) ? TakeoverTolerance : 0.0;
    differential.verdict = differential.d >= threshold ? Verdict::Acceptable : Verdict::Early;
    differential.readoutText = "0.30";
    differential.firstTime = secondOfDay + dMs / 1000.0;
    differential.secondTime = secondOfDay;
    differential.key
        = measurementKeyOf(differential.wall, differential.firstTime, differential.secondTime);
    return historyRowOf(differential, 0);
}

MeasurementLabels athlete(const std::string &name, const std::string &note = {})
{
    MeasurementLabels labels;
    labels[LabelField::Athlete] = name;
    labels[LabelField::Note] = note;
    return labels;
}

using namespace InputKind;

// The kind depends only on the unordered pair of input types, so both orders of a pair give the
// same kind; a type number outside the named ones, such as 4, falls to Other.
TEST(HistoryRow, KindFromEitherOrderOfThePair)
{
    EXPECT_EQ(measurementKindOf(Touchpad, StartingBlock), MeasurementKind::RelayTakeover);
    EXPECT_EQ(measurementKindOf(StartingBlock, Touchpad), MeasurementKind::RelayTakeover);
    EXPECT_EQ(measurementKindOf(PushButton, Touchpad), MeasurementKind::RelayTakeover);
    EXPECT_EQ(measurementKindOf(StartSystem, StartingBlock), MeasurementKind::StartReaction);
    EXPECT_EQ(measurementKindOf(Touchpad, StartSystem), MeasurementKind::BackstrokeStart);
    EXPECT_EQ(measurementKindOf(Touchpad, Touchpad), MeasurementKind::Other);
    EXPECT_EQ(measurementKindOf(StartingBlock, PushButton), MeasurementKind::Other);
    EXPECT_EQ(measurementKindOf(4, Touchpad), MeasurementKind::Other);
}

TEST(HistoryRow, Texts)
{
    // Positive values carry an explicit plus sign, and zero carries none.
    EXPECT_EQ(signedMillisecondsText(300), "+300");
    EXPECT_EQ(signedMillisecondsText(-25), "-25");
    EXPECT_EQ(signedMillisecondsText(0), "0");
    // 50587300 ms is 50587 s and 300 ms, which reads as 14:03:07.300.
    EXPECT_EQ(timeOfDayText(50587300), "14:03:07.300");
    const HistoryRow row = makeRow("2024-03-05", 50587, -25, Touchpad, StartingBlock);
    EXPECT_EQ(isoDateText(row.day()), "2024-03-05");
    // The later of the two rule times: the block left 25 ms before the touch.
    EXPECT_EQ(timeOfDayText(row.secondEdgeMs()), "14:03:07.000");
    // For this tolerance pair the threshold is negative, so the -25 ms row built by makeRow still
    // passes and reads Acceptable.
    EXPECT_EQ(row.thresholdMs(), -39);
    EXPECT_EQ(verdictText(row), "Acceptable");
}

// The name becomes the test name, and expectedDs lists the d values of the accepted rows in the
// order of the rows below.
struct FilterCase
{
    const char *name;
    HistoryFilter filter;
    std::vector<int> expectedDs;
};

class Filters : public ::testing::TestWithParam<FilterCase>
{ };

TEST_P(Filters, SelectRows)
{
    // Every row has its own d, so the list of accepted values names exactly which rows passed. The
    // -2500 row is the only one not shown, and the last row has no labels at all.
    const std::vector<std::pair<HistoryRow, MeasurementLabels>> rows = {
        { makeRow("2024-03-01", 36000, 300, Touchpad, StartingBlock), athlete("Ann") },
        { makeRow("2024-03-02", 36000, -60, Touchpad, StartingBlock), athlete("Ben", "relay") },
        { makeRow("2024-03-03", 36000, 150, StartingBlock, StartSystem), athlete("ann-marie") },
        { makeRow("2024-03-04", 36000, -2500, Touchpad, StartingBlock, false), athlete("Ann") },
        { makeRow("2024-03-05", 36000, 120, Touchpad, StartSystem), {} },
    };
    std::vector<int> ds;
    // Each row is judged alone with its labels, and the filter sees nothing of the other rows.
    for (const auto &[row, labels] : rows) {
        if (GetParam().filter.accepts(row, labels))
            ds.push_back(row.dMs);
    }
    EXPECT_EQ(ds, GetParam().expectedDs);
}

// Starts from a default filter and applies one change, so each case below states only the fields
// it sets.
HistoryFilter filterWith(auto change)
{
    HistoryFilter filter;
    change(filter);
    return filter;
}

// A default filter drops only the row that is not shown, and each case adds one condition on top
// of that.
INSTANTIATE_TEST_SUITE_P(
    History, Filters,
    ::testing::Values(
        FilterCase { "DefaultHidesIgnored", {}, { 300, -60, 150, 120 } },
        FilterCase { "ShowIgnored",
                     filterWith([](auto &f) { f.showIgnored = true; }),
                     { 300, -60, 150, -2500, 120 } },
        FilterCase { "DayRange",
                     filterWith([](auto &f) {
                         // Both ends of the range count: rows of the 2nd and 3rd pass, and those
                         // of the 1st, 4th and 5th do not.
                         f.firstDay = parseIsoDate("2024-03-02");
                         f.lastDay = parseIsoDate("2024-03-03");
                     }),
                     { -60, 150 } },
        FilterCase {
            "Kind", filterWith([](auto &f) { f.kind = MeasurementKind::StartReaction; }), { 150 } },
        FilterCase { "VerdictNeverMatchesIgnored",
                     filterWith([](auto &f) {
                         // The hidden -2500 row has an Early verdict from makeRow and showIgnored
                         // is on, yet only -60 comes back. A verdict filter therefore leaves out
                         // rows that are not shown.
                         f.verdict = Verdict::Early;
                         f.showIgnored = true;
                     }),
                     { -60 } },
        FilterCase { "LabelTextAnyFieldAnyCase",
                     filterWith([](auto &f) { f.labelText = "ANN"; }),
                     { 300, 150 } },
        FilterCase {
            "LabelTextInNote", filterWith([](auto &f) { f.labelText = "relay"; }), { -60 } }),
    kv::test::CaseName());

// prependNew puts a row at the front and appendOlder puts one at the back. Either refuses a row
// whose key is already held, returning false and leaving that row's labels as they were.
TEST(MeasurementHistory, LiveRowNotAddedAgainWhenItsDayStreamsIn)
{
    MeasurementHistory history;
    const HistoryRow live = makeRow("2024-03-05", 36010, 250, Touchpad, StartingBlock);
    EXPECT_TRUE(history.prependNew(live, athlete("Ann")));
    // The key is the same as the row just added, so nothing is added, even with other labels.
    EXPECT_FALSE(history.prependNew(live, {}));
    EXPECT_FALSE(history.appendOlder(live, {}));
    EXPECT_TRUE(
        history.appendOlder(makeRow("2024-03-05", 36000, 300, Touchpad, StartingBlock), {}));
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history.row(0).dMs, 250);
    EXPECT_EQ(history.labels(0)[LabelField::Athlete], "Ann");
    // A row appended without labels has empty labels.
    EXPECT_TRUE(history.labels(1).empty());

    // setLabels replaces a row's labels by index, each row on its own.
    history.setLabels(1, athlete("Ben"));
    history.setLabels(0, athlete("Cleo"));
    EXPECT_EQ(history.labels(1)[LabelField::Athlete], "Ben");
    EXPECT_EQ(history.labels(0)[LabelField::Athlete], "Cleo");
    // find maps a key back to the index of its row.
    EXPECT_EQ(history.find(live.key), 0u);
}

// summarize groups the chosen rows by one label field and by measurement kind. Rows that are not
// shown are left out of every count.
TEST(Summary, PerAthleteAndKind)
{
    MeasurementHistory history;
    // Ann's takeovers: 100, -20 (accepted within tolerance), -60 (early); a start of Ann's;
    // an ignored one; Ben's single takeover; one without an athlete.
    history.appendOlder(makeRow("2024-03-01", 1, 100, Touchpad, StartingBlock), athlete("Ann"));
    history.appendOlder(makeRow("2024-03-01", 2, -20, Touchpad, StartingBlock), athlete("Ann"));
    history.appendOlder(makeRow("2024-03-01", 3, -60, Touchpad, StartingBlock), athlete("Ann"));
    history.appendOlder(makeRow("2024-03-01", 4, 180, StartingBlock, StartSystem), athlete("Ann"));
    history.appendOlder(makeRow("2024-03-01", 5, 1900, Touchpad, StartingBlock, false),
                        athlete("Ann"));
    history.appendOlder(makeRow("2024-03-01", 6, -70, Touchpad, StartingBlock), athlete("Ben"));
    history.appendOlder(makeRow("2024-03-01", 7, 50, Touchpad, StartingBlock), {});
    // summarize takes the indices of the rows to include, here every index from 0 to size minus
    // one.
    std::vector<std::size_t> all(history.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;

    const auto lines = summarize(history, all, LabelField::Athlete);
    // There are four lines: the row without an athlete, Ann's takeovers, Ann's start and Ben's
    // takeover. The ignored 1900 ms row adds none.
    ASSERT_EQ(lines.size(), 4u);
    // The row without an athlete is grouped under "(none)" and comes first in this result.
    EXPECT_EQ(lines[0].group, "(none)");
    const SummaryLine &ann = lines[1];
    EXPECT_EQ(ann.group, "Ann");
    EXPECT_EQ(ann.kind, MeasurementKind::RelayTakeover);
    // The count is three, not four, because the ignored 1900 ms row is left out.
    EXPECT_EQ(ann.count, 3u);
    // Only -60 is Early, since -20 is within the tolerance.
    EXPECT_EQ(ann.early, 1u);
    // Of Ann's acceptable 100 and -20, bestMs is -20. The early -60 is not taken as best.
    EXPECT_EQ(ann.bestMs, -20);
    // The mean takes all three counted values, the early one included: (100 - 20 - 60) / 3 = 20/3.
    EXPECT_DOUBLE_EQ(ann.meanMs, 20.0 / 3.0);
    // Sample standard deviation of 100, -20, -60.
    EXPECT_NEAR(ann.standardDeviationMs,
                std::sqrt((std::pow(100 - 20.0 / 3, 2) + std::pow(-20 - 20.0 / 3, 2)
                           + std::pow(-60 - 20.0 / 3, 2))
                          / 2),
                1e-9);
    EXPECT_EQ(lines[2].group, "Ann");
    EXPECT_EQ(lines[2].kind, MeasurementKind::StartReaction);
    EXPECT_EQ(lines[2].count, 1u);
    // With a single sample the deviation is given as zero.
    EXPECT_EQ(lines[2].standardDeviationMs, 0.0);
    const SummaryLine &ben = lines[3];
    EXPECT_EQ(ben.count, 1u);
    EXPECT_EQ(ben.early, 1u);
    // Ben's only takeover is Early, so there is no best value.
    EXPECT_FALSE(ben.bestMs);

    // Rows 0 and 1 have no leg label, so they fall into one group with a count of 2.
    const auto byLeg = summarize(history, { 0, 1 }, LabelField::Leg);
    ASSERT_EQ(byLeg.size(), 1u);
    EXPECT_EQ(byLeg[0].count, 2u);
}

// A text goes in, and the expected CSV field comes out.
struct QuoteCase
{
    const char *name;
    std::string text;
    std::string field;
};

class CsvText : public ::testing::TestWithParam<QuoteCase>
{ };

// csvTextField quotes a field that holds a comma, quote, LF or CR, doubling any inner quotes. It
// puts an apostrophe before text that starts with =, +, - or @.
TEST_P(CsvText, QuotedAndGuarded) { EXPECT_EQ(csvTextField(GetParam().text), GetParam().field); }

// The formula guard comes before quoting, so in FormulaWithComma the apostrophe sits inside the
// quotes. Only the first character counts, so a leading space or an inner = leaves the text alone,
// and UTF-8 bytes pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Export, CsvText,
    ::testing::Values(QuoteCase { "Plain", "Ann", "Ann" }, QuoteCase { "Empty", "", "" },
                      QuoteCase { "Comma", "Smith, Ann", "\"Smith, Ann\"" },
                      QuoteCase { "Quote", "the \"rocket\"", "\"the \"\"rocket\"\"\"" },
                      QuoteCase { "LineBreak", "two\nlines", "\"two\nlines\"" },
                      QuoteCase { "CarriageReturn", "a\rb", "\"a\rb\"" },
                      QuoteCase { "Equals", "=SUM(A1:A2)", "'=SUM(A1:A2)" },
                      QuoteCase { "Plus", "+1", "'+1" },
                      QuoteCase { "MinusReadout", "-.02", "'-.02" },
                      QuoteCase { "At", "@cmd", "'@cmd" },
                      QuoteCase { "FormulaWithComma", "=HYPERLINK(\"x\",\"y\")",
                                  "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\"" },
                      QuoteCase { "NotAtStart", "a=b", "a=b" },
                      QuoteCase { "LeadingSpaceNotAFormula", " =x", " =x" },
                      QuoteCase { "Utf8", "Zoë Ødegård", "Zoë Ødegård" }),
    kv::test::CaseName());

TEST(CsvExport, SignedDIsAPlainNumberColumn)
{
    // This is the same row as in the Texts test: d is -25 ms and the second edge is 14:03:07.000.
    HistoryRow row = makeRow("2024-03-05", 50587, -25, Touchpad, StartingBlock);
    // Copies four characters and the terminating NUL, so the readout becomes "-.02". It starts
    // with a minus and must be guarded in its text column.
    std::memcpy(row.readoutText.data(), "-.02", 5);
    // An athlete that looks like a formula and a note with a comma test both rules of csvTextField
    // in one line.
    MeasurementLabels labels = athlete("=cmd|' /C calc'!A0", "lane, 4");
    labels[LabelField::Heat] = "3";
    // The line starts with a measurement id made of the ISO wall time and both edge times. Then
    // come the date, the second edge's time, the kind, d as a plain -25, the guarded readout,
    // verdict, shown state, the labels, both input type names, two empty trailing columns and a
    // CRLF.
    const std::string line = historyCsvLine(row, labels);
    EXPECT_EQ(line,
              "2024-03-05T14:03:07.000+00:00/50586.975/50587.000,2024-03-05,14:03:07.000,relay "
              "takeover,-25,'-.02,Acceptable,shown,,3,,,'=cmd|' /C calc'!A0,\"lane, 4\",Touchpad,"
              "Starting Block,,\r\n");
    // The meet's columns at the end, guarded as every text is.
    EXPECT_TRUE(historyCsvLine(row, labels, { "11", "=Lakeview, Aquatics" })
                    .ends_with(",Starting Block,11,\"'=Lakeview, Aquatics\"\r\n"));
    // The header ends with athlete_id and club, the columns that the third argument fills.
    EXPECT_TRUE(historyCsvHeader().ends_with(",input2_type,athlete_id,club\r\n"));
    EXPECT_EQ(historyCsvHeader().substr(0, 30), "measurement_id,date,time,measu");
}

TEST(CsvExport, WritesTheChosenRowsAndReportsAnUnwritableFile)
{
    const kv::test::ScratchDirectory directory;
    MeasurementHistory history;
    // appendOlder keeps call order, so index 0 is Ann's 300 and index 1 is Ben's 100.
    history.appendOlder(makeRow("2024-03-05", 2, 300, Touchpad, StartingBlock), athlete("Ann"));
    history.appendOlder(makeRow("2024-03-05", 1, 100, Touchpad, StartingBlock), athlete("Ben"));
    const std::string path = (directory.path() / "out.csv").string();
    // An empty string means success, and the file then holds only the header and the one chosen
    // line.
    EXPECT_EQ(writeHistoryCsv(path, history, { 1 }), "");
    std::ifstream in(path, std::ios::binary);
    const std::string text { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    EXPECT_EQ(text, historyCsvHeader() + historyCsvLine(history.row(1), history.labels(1)));

    const std::string missing = (directory.path() / "no" / "out.csv").string();
    // On failure the result is the path, a colon and the system's error text.
    EXPECT_EQ(writeHistoryCsv(missing, history, { 0 }), missing + ": No such file or directory");
}

} // namespace
