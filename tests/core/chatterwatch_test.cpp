// Chatter: more than 20 changes of one input within one second, by the changes' stamps.
#include "core/chatterwatch.h"
#include "tests/common/casename.h"
#include "tests/common/settableclock.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

using namespace kv;
using kv::test::readingAt;

namespace {

struct Change
{
    int input;
    int millisecondsOfDay;
};

// `count` changes of `input`, the first at `first` ms and each `step` ms after the last.
std::vector<Change> changes(int input, int first, int step, int count)
{
    std::vector<Change> result;
    for (int i = 0; i < count; ++i)
        result.push_back({ input, first + i * step });
    return result;
}

std::vector<Change> operator+(std::vector<Change> a, const std::vector<Change> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Input 1 and input 2 taking turns.
std::vector<Change> alternating(int first, int step, int count)
{
    std::vector<Change> result;
    for (int i = 0; i < count; ++i)
        result.push_back({ 1 + i % 2, first + i * step });
    return result;
}

constexpr int Midnight = 24 * 3'600'000;

struct ExpectedWarning
{
    std::size_t atChange; // index of the change that gives it
    ChatterWarning warning;
    friend bool operator==(const ExpectedWarning &, const ExpectedWarning &) = default;
};

void PrintTo(const ExpectedWarning &expected, std::ostream *out)
{
    *out << "change " << expected.atChange << ": input " << expected.warning.input << ", "
         << expected.warning.changes << " changes";
}

struct ChatterCase
{
    const char *name;
    std::vector<Change> changes;
    std::vector<ExpectedWarning> warnings;
};

class ChatterWatchTest : public testing::TestWithParam<ChatterCase>
{ };

TEST_P(ChatterWatchTest, WarnsExactlyWhenAnInputChangesTooOften)
{
    ChatterWatch watch;
    std::vector<ExpectedWarning> warnings;
    const std::vector<Change> &sequence = GetParam().changes;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        if (const auto warning
            = watch.change(sequence[i].input, readingAt(sequence[i].millisecondsOfDay)))
            warnings.push_back({ i, *warning });
    }
    EXPECT_EQ(warnings, GetParam().warnings);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ChatterWatchTest,
    testing::Values(
        ChatterCase { "TwentyChangesWithinASecondAreAPerson", changes(1, 5000, 50, 20), {} },
        ChatterCase { "TwentyOneChangesWithinExactlyOneSecond",
                      changes(1, 5000, 50, 21),
                      { { 20, { 1, 21 } } } },
        ChatterCase { "TwentyOneChangesSpreadOverMoreThanASecond",
                      changes(1, 5000, 50, 20) + changes(1, 6001, 0, 1),
                      {} },
        ChatterCase { "TwentyOneChangesAtTheSameMillisecond",
                      changes(2, 5000, 0, 21),
                      { { 20, { 2, 21 } } } },
        ChatterCase { "EachInputCountsItsOwnChanges", alternating(5000, 20, 40), {} },
        ChatterCase { "OnlyTheChatteringInputIsNamed",
                      alternating(5000, 10, 20) + changes(2, 5200, 10, 11),
                      { { 30, { 2, 21 } } } },
        ChatterCase { "SlowAfterFastStartsCountingAfresh",
                      changes(1, 5000, 50, 20) + changes(1, 7000, 50, 20),
                      {} },
        // 300 changes 10 ms apart: the first warning at the 21st, then one a second, each
        // counting the changes of the second before it.
        ChatterCase { "KeepsChatteringWarnsOnceASecond",
                      changes(1, 5000, 10, 300),
                      { { 20, { 1, 21 } }, { 120, { 1, 101 } }, { 220, { 1, 101 } } } },
        ChatterCase { "BothInputsChatterEachWarnedOnce",
                      alternating(5000, 5, 42) + alternating(5210, 5, 40),
                      { { 40, { 1, 21 } }, { 41, { 2, 21 } } } },
        ChatterCase { "AcrossMidnight",
                      changes(1, Midnight - 500, 50, 10) + changes(1, 0, 50, 11),
                      { { 20, { 1, 21 } } } },
        ChatterCase { "AcrossMidnightSpreadOverMoreThanASecond",
                      changes(1, Midnight - 500, 50, 10) + changes(1, 1, 50, 11),
                      {} },
        ChatterCase { "AStampSlightlyEarlierCountsAsSimultaneous",
                      changes(1, 5000, 50, 20) + changes(1, 5900, 0, 1),
                      { { 20, { 1, 21 } } } },
        ChatterCase { "InputsOtherThanOneAndTwoAreIgnored", changes(3, 5000, 0, 30), {} }),
    kv::test::CaseName());

TEST(ChatterWatch, ResetForgetsTheChangesAndTheLastWarning)
{
    ChatterWatch watch;
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(watch.change(1, readingAt(5000 + i)));
    watch.reset();
    EXPECT_FALSE(watch.change(1, readingAt(5020)));
    for (int i = 21; i < 40; ++i)
        EXPECT_FALSE(watch.change(1, readingAt(5000 + i)));
    EXPECT_EQ(watch.change(1, readingAt(5040)), (ChatterWarning { 1, 21 }));
    watch.reset();
    // A warning just given does not hold back the next one after a reset.
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(watch.change(1, readingAt(5041)));
    EXPECT_EQ(watch.change(1, readingAt(5041)), (ChatterWarning { 1, 21 }));
}

// A flood changes an input hundreds of thousands of times a second: what the watch keeps
// must not grow with it, and the count it warns with stays exact.
TEST(ChatterWatch, KeepsOneEntryPerMillisecondWhateverTheFlood)
{
    ChatterWatch watch;
    constexpr int PerMillisecond = 300;
    int warnings = 0;
    int lastCount = 0;
    for (int ms = 0; ms <= 2000; ++ms) {
        for (int i = 0; i < PerMillisecond; ++i) {
            if (const auto warning = watch.change(1, readingAt(5000 + ms))) {
                ++warnings;
                lastCount = warning->changes;
            }
        }
        ASSERT_LE(watch.keptEntries(1), 1001u) << "at " << ms << " ms";
    }
    // The first at the 21st change, then at 1000 and 2000 ms with a full span (1001 ms) each.
    EXPECT_EQ(warnings, 3);
    EXPECT_EQ(lastCount, 1001 * PerMillisecond - (PerMillisecond - 1));
    EXPECT_EQ(watch.keptEntries(2), 0u);
}

} // namespace
