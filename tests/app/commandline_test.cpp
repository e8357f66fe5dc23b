// The program's command line, as a table of argument lists.
#include "app/commandline.h"
#include "storage/measurementid.h"
#include "tests/common/casename.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kv::CommandLine;
using Action = kv::CommandLine::Action;

namespace {

// One table row: the arguments and what parsing them should give; fields left out of a row's
// initializer default to empty strings and false, so a row names only what it expects to be set.
struct Case
{
    const char *name;
    std::vector<std::string> arguments;
    Action action;
    std::string error = {}; // the start of the refusal
    bool showUsage = false;
    std::string csv = {};
    std::string pdf = {};
    std::string from = {};
    std::string to = {};
};

// An empty fixture whose only use is to run the Parsed test once for each Case.
class Arguments : public ::testing::TestWithParam<Case>
{ };

// An unset day becomes an empty string, so it compares equal to a row's default empty from or to.
std::string dayText(const std::optional<std::int32_t> &day)
{
    return day ? kv::isoDateText(*day) : std::string();
}

TEST_P(Arguments, Parsed)
{
    const Case &c = GetParam();
    const CommandLine command = kv::parseCommandLine(c.arguments);
    EXPECT_EQ(command.action, c.action);
    // Only the first c.error.size() characters are compared, so a row spells out just the start of
    // the refusal; the full error is printed on a mismatch.
    EXPECT_EQ(command.error.substr(0, c.error.size()), c.error) << command.error;
    // Every error, in every row, must fit on one line.
    EXPECT_EQ(command.error.find('\n'), std::string::npos);
    EXPECT_EQ(command.showUsage, c.showUsage);
    // Both export paths and both days are checked in every row, so a value set where the row
    // expects none also fails.
    EXPECT_EQ(command.csvPath, c.csv);
    EXPECT_EQ(command.pdfPath, c.pdf);
    EXPECT_EQ(dayText(command.firstDay), c.from);
    EXPECT_EQ(dayText(command.lastDay), c.to);
}

// Wherever it stands among the toolkit's options, the desktop entry's option is seen.
TEST(CommandLine, SettingsInConfigAmongToolkitOptions)
{
    // The option is found after "-style fusion", so the toolkit option's own value is passed over
    // rather than taken as a stray word.
    EXPECT_TRUE(
        kv::parseCommandLine({ "-style", "fusion", "--settings-in-config" }).settingsInConfig);
    EXPECT_FALSE(kv::parseCommandLine({ "-platform", "offscreen" }).settingsInConfig);
    // The option takes no value: giving it one with "=" refuses the whole command line.
    EXPECT_EQ(kv::parseCommandLine({ "--settings-in-config=yes" }).action, Action::Refuse);
}

// Help wins over an export yet the csv path is still read. A bare word counts as an unknown
// option. An unknown option or a missing value refuses with usage shown, while a bad or backwards
// date refuses without it. A range of a single day is accepted, and both "--opt value" and
// "--opt=value" forms work. A date is checked against the calendar: 2024-02-29 passes and
// 2023-02-29 is refused.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Arguments,
    ::testing::Values(
        Case { "Nothing", {}, Action::Run }, Case { "Help", { "--help" }, Action::Help },
        Case { "ShortHelp", { "-h" }, Action::Help },
        Case { "Version", { "--version" }, Action::Version },
        Case { "HelpWinsOverExport",
               { "--export-csv", "a.csv", "--help" },
               Action::Help,
               "",
               false,
               "a.csv" },
        Case { "DesktopEntry", { "--settings-in-config" }, Action::Run },
        Case { "ToolkitOptions",
               { "-platform", "offscreen", "-style=fusion", "-reverse" },
               Action::Run },
        Case { "Unknown",
               { "--colour" },
               Action::Refuse,
               "kv330-vivido-vizid: unknown option --colour",
               true },
        Case { "UnknownSingleDash",
               { "-x" },
               Action::Refuse,
               "kv330-vivido-vizid: unknown option -x",
               true },
        Case { "StrayWord",
               { "report.csv" },
               Action::Refuse,
               "kv330-vivido-vizid: unknown option report.csv",
               true },
        Case { "Csv", { "--export-csv", "out.csv" }, Action::Export, "", false, "out.csv" },
        Case { "CsvWithEquals", { "--export-csv=out.csv" }, Action::Export, "", false, "out.csv" },
        Case { "BothWithRange",
               { "--export-pdf", "r.pdf", "--from", "2024-03-01", "--to=2024-03-31", "--export-csv",
                 "c.csv" },
               Action::Export,
               "",
               false,
               "c.csv",
               "r.pdf",
               "2024-03-01",
               "2024-03-31" },
        Case { "OneDay",
               { "--export-csv", "c.csv", "--from", "2024-02-29", "--to", "2024-02-29" },
               Action::Export,
               "",
               false,
               "c.csv",
               "",
               "2024-02-29",
               "2024-02-29" },
        Case { "MissingFile",
               { "--export-csv" },
               Action::Refuse,
               "kv330-vivido-vizid: --export-csv needs a value",
               true },
        Case { "EmptyFile",
               { "--export-pdf=" },
               Action::Refuse,
               "kv330-vivido-vizid: --export-pdf needs a value",
               true },
        Case { "RangeWithoutExport",
               { "--from", "2024-03-01" },
               Action::Refuse,
               "kv330-vivido-vizid: --from and --to go with",
               true },
        Case { "BadMonth",
               { "--export-csv", "c.csv", "--from", "2024-13-01" },
               Action::Refuse,
               "kv330-vivido-vizid: bad date for --from: 2024-13-01" },
        Case { "NoLeapDay",
               { "--export-csv", "c.csv", "--to", "2023-02-29" },
               Action::Refuse,
               "kv330-vivido-vizid: bad date for --to: 2023-02-29" },
        Case { "NotADate",
               { "--export-csv", "c.csv", "--to", "yesterday" },
               Action::Refuse,
               "kv330-vivido-vizid: bad date for --to: yesterday" },
        Case { "RangeBackwards",
               { "--export-csv", "c.csv", "--from", "2024-03-02", "--to", "2024-03-01" },
               Action::Refuse,
               "kv330-vivido-vizid: --from 2024-03-02 is after --to 2024-03-01" }),
    kv::test::CaseName());

// The meet's start list opens the windows with it, or goes with the Lenex results, which
// cannot be made without it.
TEST(CommandLine, StartListAndLenexResults)
{
    // Only --from is given here, so the export runs with a first day and no last day.
    const CommandLine results = kv::parseCommandLine(
        { "--export-lenex", "r.lxf", "--start-list=m.lef", "--from", "2027-03-13" });
    EXPECT_EQ(results.action, Action::Export);
    EXPECT_EQ(results.lenexPath, "r.lxf");
    EXPECT_EQ(results.startListPath, "m.lef");
    EXPECT_EQ(dayText(results.firstDay), "2027-03-13");

    // A start list without a Lenex export opens the windows with it.
    const CommandLine windows = kv::parseCommandLine({ "--start-list", "m.lxf" });
    EXPECT_EQ(windows.action, Action::Run);
    EXPECT_EQ(windows.startListPath, "m.lxf");

    // A Lenex export without a start list is refused, with usage shown.
    const CommandLine alone = kv::parseCommandLine({ "--export-lenex", "r.lxf" });
    EXPECT_EQ(alone.action, Action::Refuse);
    EXPECT_EQ(alone.error,
              "kv330-vivido-vizid: --export-lenex needs --start-list: the results are "
              "of the start list's meet");
    EXPECT_TRUE(alone.showUsage);
    EXPECT_EQ(kv::parseCommandLine({ "--start-list" }).error,
              "kv330-vivido-vizid: --start-list needs a value");
}

// --lane: a number from 1 to 10 for the windows; anything else is refused in one line, and
// without it the program is no lane's.
struct LaneCase
{
    // The lane defaults to 0, no lane's, which is also what every refused row expects.
    const char *name;
    std::vector<std::string> arguments;
    Action action;
    int lane = 0;
    std::string error = {};
};

class LaneArguments : public ::testing::TestWithParam<LaneCase>
{ };

TEST_P(LaneArguments, Parsed)
{
    const LaneCase &c = GetParam();
    const CommandLine command = kv::parseCommandLine(c.arguments);
    EXPECT_EQ(command.action, c.action) << command.error;
    EXPECT_EQ(command.lane, c.lane);
    // Compared whole, not by prefix as in Arguments, so every accepted row must leave the error
    // empty.
    EXPECT_EQ(command.error, c.error);
}

// The range 1 to 10 is inclusive at both ends. "03" is refused although it reads as 3, so only
// digits without a leading zero are accepted. The lane is found among toolkit options and a start
// list. It is refused alongside any export.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, LaneArguments,
    ::testing::Values(
        LaneCase { "None", {}, Action::Run, 0 },
        LaneCase { "Three", { "--lane", "3" }, Action::Run, 3 },
        LaneCase { "FirstWithEquals", { "--lane=1" }, Action::Run, 1 },
        LaneCase { "Ten", { "--lane", "10" }, Action::Run, 10 },
        LaneCase { "WithStartListAndToolkit",
                   { "-platform", "xcb", "--lane", "8", "--start-list", "m.lef" },
                   Action::Run,
                   8 },
        LaneCase { "Zero",
                   { "--lane", "0" },
                   Action::Refuse,
                   0,
                   "kv330-vivido-vizid: bad lane for --lane: 0 (a number from 1 to 10)" },
        LaneCase { "Eleven",
                   { "--lane=11" },
                   Action::Refuse,
                   0,
                   "kv330-vivido-vizid: bad lane for --lane: 11 (a number from 1 to 10)" },
        LaneCase { "Negative",
                   { "--lane", "-3" },
                   Action::Refuse,
                   0,
                   "kv330-vivido-vizid: bad lane for --lane: -3 (a number from 1 to 10)" },
        LaneCase { "LeadingZero",
                   { "--lane", "03" },
                   Action::Refuse,
                   0,
                   "kv330-vivido-vizid: bad lane for --lane: 03 (a number from 1 to 10)" },
        LaneCase { "Word",
                   { "--lane", "three" },
                   Action::Refuse,
                   0,
                   "kv330-vivido-vizid: bad lane for --lane: three (a number from 1 to 10)" },
        LaneCase { "Trailing",
                   { "--lane", "4x" },
                   Action::Refuse,
                   0,
                   "kv330-vivido-vizid: bad lane for --lane: 4x (a number from 1 to 10)" },
        LaneCase { "Missing",
                   { "--lane" },
                   Action::Refuse,
                   0,
                   "kv330-vivido-vizid: --lane needs a value" },
        LaneCase { "WithExport",
                   { "--export-csv", "c.csv", "--lane", "3" },
                   Action::Refuse,
                   0,
                   "kv330-vivido-vizid: --lane goes with the windows: the exports read every "
                   "lane's journal" }),
    kv::test::CaseName());

TEST(CommandLine, TextsNameTheOptions)
{
    // The version text is compared exactly, trailing newline included.
    EXPECT_EQ(kv::versionText(), "kv330-vivido-vizid 1.1\n");
    // Each option, with its argument name where it takes one, must appear in the usage text.
    for (const char *option : { "--export-csv FILE", "--export-pdf FILE", "--export-lenex FILE",
                                "--start-list FILE", "--from", "--to", "--lane N" })
        EXPECT_NE(kv::usageText().find(option), std::string::npos) << option;
    // rfind with a start position of 0 can only match at the beginning, so this holds only when
    // the help text begins with the whole usage text.
    EXPECT_EQ(kv::helpText().rfind(kv::usageText(), 0), 0u);
    EXPECT_NE(kv::helpText().find("--version"), std::string::npos);
}

} // namespace
