// The report line protocol: reports from clients and the line a turned-away client is told.
#include "kv330/reportline.h"
#include "tests/common/casename.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = kv::ParsedLine::Kind;

struct LineCase
{
    const char *name;
    std::string line;
    Kind kind;
    // Left at its zero default in Nothing and Malformed cases, since it is compared only when the
    // kind is Report.
    kv::Report report {};
};

// What the parser made of a case's text: its kind, its report, or a reason to reject it.
void expectParsedAs(const kv::ParsedLine &parsed, const LineCase &c)
{
    // ASSERT rather than EXPECT, so a wrong kind ends the check before `report` or `reason` are
    // looked at, since those fields only matter for the expected kind.
    ASSERT_EQ(parsed.kind, c.kind) << "text \"" << c.line << "\"";
    if (c.kind == Kind::Report) {
        EXPECT_EQ(parsed.report, c.report);
    }
    if (c.kind == Kind::Malformed) {
        // Only the presence of a reason is checked, not its wording.
        EXPECT_FALSE(parsed.reason.empty());
    }
}

class ReportLineTest : public ::testing::TestWithParam<LineCase>
{ };

TEST_P(ReportLineTest, ParsesOrRejects)
{
    expectParsedAs(kv::parseReportLine(GetParam().line), GetParam());
}

// The edges are exact. 125 blanks plus "1 0" is 128 characters and passes, while 126 blanks make
// 129 and fail, so blanks count toward the limit. "Int32Limits" against "AboveInt32" and
// "BelowInt32" pins the range to that of a 32-bit int. "NulByte" is built with an explicit length
// so the NUL stays inside the text.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReportLineTest,
    ::testing::Values(
        LineCase { "Input1Active", "1 0", Kind::Report, { 1, 0 } },
        LineCase { "Input2Active", "0 1", Kind::Report, { 0, 1 } },
        LineCase { "CarriageReturn", "1 1\r", Kind::Report, { 1, 1 } },
        LineCase { "BlanksAndTab", "  -1\t 2  ", Kind::Report, { -1, 2 } },
        LineCase { "PlusSign", "+1 +0", Kind::Report, { 1, 0 } },
        LineCase {
            "Int32Limits", "2147483647 -2147483648", Kind::Report, { 2147483647, -2147483648 } },
        LineCase { "LongestAllowed", std::string(125, ' ') + "1 0", Kind::Report, { 1, 0 } },
        LineCase { "Empty", "", Kind::Nothing }, LineCase { "Blanks", " \t \r", Kind::Nothing },
        LineCase { "Comment", "# touch at lane 4", Kind::Nothing },
        LineCase { "IndentedComment", "   #1 0", Kind::Nothing },
        LineCase { "OneNumber", "1", Kind::Malformed },
        LineCase { "ThreeNumbers", "1 0 0", Kind::Malformed },
        LineCase { "Words", "on off", Kind::Malformed },
        LineCase { "TrailingText", "1 0x", Kind::Malformed },
        LineCase { "Comma", "1,0", Kind::Malformed },
        LineCase { "Fraction", "1.5 0", Kind::Malformed },
        LineCase { "Hex", "0x1 0", Kind::Malformed },
        LineCase { "LoneSign", "- 1", Kind::Malformed },
        LineCase { "DoubleSign", "++1 0", Kind::Malformed },
        LineCase { "PlusMinus", "+-1 0", Kind::Malformed },
        LineCase { "AboveInt32", "2147483648 0", Kind::Malformed },
        LineCase { "BelowInt32", "0 -2147483649", Kind::Malformed },
        LineCase { "Huge", "99999999999999999999 1", Kind::Malformed },
        LineCase { "NulByte", std::string("1\0 0", 4), Kind::Malformed },
        LineCase { "Oversized", std::string(126, ' ') + "1 0", Kind::Malformed },
        LineCase { "OversizedComment", "#" + std::string(200, 'x'), Kind::Malformed }),
    kv::test::CaseName());

// A message of the socket is one line; its newline is optional.
class ReportMessageTest : public ::testing::TestWithParam<LineCase>
{ };

// A message with a second line, even a blank one, is rejected as a whole; neither line is kept.
TEST_P(ReportMessageTest, ParsesOneLineOrRejectsTheWhole)
{
    expectParsedAs(kv::parseReportMessage(GetParam().line), GetParam());
}

// "LongestAllowedWithNewline" is 128 characters plus the newline and still passes, so the trailing
// newline does not count toward the limit.
INSTANTIATE_TEST_SUITE_P(
    Messages, ReportMessageTest,
    ::testing::Values(
        LineCase { "WithNewline", "1 0\n", Kind::Report, { 1, 0 } },
        LineCase { "WithoutNewline", "0 1", Kind::Report, { 0, 1 } },
        LineCase { "CarriageReturnNewline", "1 1\r\n", Kind::Report, { 1, 1 } },
        LineCase {
            "LongestAllowedWithNewline", std::string(125, ' ') + "1 0\n", Kind::Report, { 1, 0 } },
        LineCase { "Empty", "", Kind::Nothing }, LineCase { "NewlineOnly", "\n", Kind::Nothing },
        LineCase { "Comment", "# lane 4\n", Kind::Nothing },
        LineCase { "TwoReports", "1 0\n0 1\n", Kind::Malformed },
        LineCase { "ReportAndBlankLine", "1 0\n\n", Kind::Malformed },
        LineCase { "CommentThenReport", "# x\n1 0", Kind::Malformed },
        LineCase { "Malformed", "1,0\n", Kind::Malformed },
        LineCase { "Oversized", std::string(126, ' ') + "1 0\n", Kind::Malformed }),
    kv::test::CaseName());

TEST(ReportLineFormat, RoundTripsThroughTheParser)
{
    // The extremes of each field are included, so the formatted text must hold any 32-bit value
    // without loss.
    for (const kv::Report report :
         { kv::Report { 1, 0 }, kv::Report { 0, 1 }, kv::Report { -1, 2147483647 },
           kv::Report { -2147483648, 2 } }) {
        const std::string line = kv::formatReportLine(report);
        ASSERT_EQ(line.back(), '\n');
        // The line parser is given the text without its final newline, and the message parser is
        // given the whole text, so both entry points must accept the formatter's output.
        const kv::ParsedLine parsed
            = kv::parseReportLine(std::string_view(line).substr(0, line.size() - 1));
        ASSERT_EQ(parsed.kind, Kind::Report) << line;
        EXPECT_EQ(parsed.report, report) << line;
        const kv::ParsedLine message = kv::parseReportMessage(line);
        ASSERT_EQ(message.kind, Kind::Report) << line;
        EXPECT_EQ(message.report, report) << line;
    }
    // Pins the exact text: the two numbers, one space, then a newline.
    EXPECT_EQ(kv::formatReportLine({ 1, 0 }), "1 0\n");
}

TEST(RefusalLineTest, CarriesTheReasonAndIsNeverAReport)
{
    const std::string line = kv::formatRefusal("too many clients (64 connected)");
    EXPECT_EQ(line, "refused: too many clients (64 connected)\n");
    // parseRefusal returns the reason without the "refused: " prefix or the newline, and the
    // newline is optional, as the next line shows.
    EXPECT_EQ(kv::parseRefusal(line), "too many clients (64 connected)");
    EXPECT_EQ(kv::parseRefusal("refused: busy"), "busy");
    // A client that reads a refusal as a report gets Malformed, so a refusal can never be taken
    // for input states.
    EXPECT_EQ(kv::parseReportMessage(line).kind, Kind::Malformed);
    // The prefix must stand at the very start with its space: a missing space, a comment marker
    // before it, an empty text or a report all give no reason.
    for (const char *other : { "1 0\n", "", "refused:busy\n", "# refused: busy\n" })
        EXPECT_FALSE(kv::parseRefusal(other)) << other;
}

} // namespace
