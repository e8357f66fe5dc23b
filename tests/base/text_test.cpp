// Trimming: blanks at either end go, blanks inside stay, and the caller names the blanks.
#include "base/text.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

struct TrimCase
{
    std::string_view text;
    std::string_view blanks;
    std::string_view expected;
};

TEST(Trimmed, RemovesOnlyTheGivenCharactersAtEitherEnd)
{
    const TrimCase cases[] = {
        { "", Blanks, "" },
        { " \t ", Blanks, "" },
        { "  a b \t", Blanks, "a b" },
        { "a", Blanks, "a" },
        { "a\r", Blanks, "a\r" },
        { " \r a \r", " \t\r", "a" },
        { "\tkey = value\t", Blanks, "key = value" },
    };
    for (const TrimCase &c : cases)
        EXPECT_EQ(trimmed(c.text, c.blanks), c.expected) << '"' << c.text << '"';
}

} // namespace
} // namespace kv
