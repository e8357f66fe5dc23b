// Verdict, colours and text of a differential.
#include "core/readoutdecision.h"
#include "core/wallclock.h"
#include "tests/common/casename.h"
#include "tests/common/settableclock.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kv;

namespace {

using InputKind::StartingBlock;
using InputKind::StartSystem;
using InputKind::Touchpad;
using kv::Verdict;

using kv::test::readingAt;

// The plain difference of two stamps' clock times, given in milliseconds of the day: at
// most times of day a hair off the whole milliseconds between them, which is what the
// readout must read it as.
double between(int laterMs, int earlierMs)
{
    // The result is the first argument's clock time minus the second's, so between(120'000,
    // 120'020) is about -0.02.
    return kv::clockTimeOf(readingAt(laterMs)) - kv::clockTimeOf(readingAt(earlierMs));
}

struct ReadoutCase
{
    const char *name;
    double d;
    InputType type1;
    InputType type2;
    Verdict verdict;
    const char *text;
    kv::LocaleSeparators separators = {};
};

class ReadoutDecisionTest : public testing::TestWithParam<ReadoutCase>
{ };

TEST_P(ReadoutDecisionTest, DecidesVerdictAndText)
{
    const ReadoutCase &c = GetParam();
    // decideReadout gives no value for a differential it ignores, so the assertion guards the
    // reads below.
    const auto decision = kv::decideReadout(c.d, c.type1, c.type2, c.separators);
    ASSERT_TRUE(decision.has_value());
    // As the cases show, a tolerance pair, touchpad with starting block in either order, accepts
    // down to -0.039 and is Early from -0.040; other pairs are Early at any negative d, such as
    // -0.001 for a starting block with a start system; 2.0 is accepted and -2.0 is Early.
    EXPECT_EQ(decision->verdict, c.verdict);
    // An Early text drops the sign and rounds half up (-0.045 gives 0.05); an accepted negative is
    // truncated to two digits after "-." (-0.029 gives -.02); a positive rounds half up (0.015
    // gives 0.02).
    EXPECT_EQ(decision->text, c.text);
}

// The cases built from between() and the near-0.02 double check that a differential a hair off
// whole milliseconds is read as those milliseconds, so 39 ms from stamps stays accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadoutDecisionTest,
    testing::Values(
        ReadoutCase { "SlightlyEarlyTakeover", -0.025, Touchpad, StartingBlock, Verdict::Acceptable,
                      "-.02" },
        // Truncated, not rounded: 29 ms early is "-.02".
        ReadoutCase { "DigitIsTruncated", -0.029, Touchpad, StartingBlock, Verdict::Acceptable,
                      "-.02" },
        // 100.0 - 100.02, the double of the stamps 00:02:00.000 and 00:02:00.020, is a hair
        // short of 20 ms; it is taken as the 20 whole milliseconds it is.
        ReadoutCase { "TwentyMsFromTheDoubleOfTheStamps", -0.01999999999999602, Touchpad,
                      StartingBlock, Verdict::Acceptable, "-.02" },
        ReadoutCase { "TwentyMsFromStamps", between(120'000, 120'020), Touchpad, StartingBlock,
                      Verdict::Acceptable, "-.02" },
        ReadoutCase { "AtTheTolerance", -0.039, Touchpad, StartingBlock, Verdict::Acceptable,
                      "-.03" },
        // The double of these stamps is a hair beyond -0.039: still 39 ms, still accepted.
        ReadoutCase { "ThirtyNineMsFromStamps", between(100'000, 100'039), Touchpad, StartingBlock,
                      Verdict::Acceptable, "-.03" },
        ReadoutCase { "HalfUpBeyondTolerance", -0.045, Touchpad, StartingBlock, Verdict::Early,
                      "0.05" },
        ReadoutCase { "HalfUp", 0.015, Touchpad, StartingBlock, Verdict::Acceptable, "0.02" },
        ReadoutCase { "BeyondTolerance", -0.040, Touchpad, StartingBlock, Verdict::Early, "0.04" },
        ReadoutCase { "TinyEarly", -0.005, Touchpad, StartingBlock, Verdict::Acceptable, "-.00" },
        ReadoutCase { "OtherOrderOfTolerancePair", -0.02, StartingBlock, Touchpad,
                      Verdict::Acceptable, "-.02" },
        ReadoutCase { "FullStopWhateverTheLocale",
                      -0.02,
                      StartingBlock,
                      Touchpad,
                      Verdict::Acceptable,
                      "-.02",
                      { ",", "." } },
        ReadoutCase { "GoodTakeover", 0.25, Touchpad, StartingBlock, Verdict::Acceptable, "0.25" },
        ReadoutCase { "LocaleSeparator",
                      0.25,
                      Touchpad,
                      StartingBlock,
                      Verdict::Acceptable,
                      "0,25",
                      { ",", "." } },
        ReadoutCase { "ReactionJustEarly", -0.001, StartingBlock, StartSystem, Verdict::Early,
                      "0.00" },
        ReadoutCase { "ReactionZero", 0.0, StartingBlock, StartSystem, Verdict::Acceptable,
                      "0.00" },
        ReadoutCase { "NoToleranceForTwoPads", -0.02, Touchpad, Touchpad, Verdict::Early, "0.02" },
        ReadoutCase { "AtTheLimit", 2.0, Touchpad, StartingBlock, Verdict::Acceptable, "2.00" },
        ReadoutCase { "AtTheNegativeLimit", -2.0, Touchpad, StartingBlock, Verdict::Early, "2.00" },
        ReadoutCase { "RoundedHundredths", between(50'300, 50'000), Touchpad, StartingBlock,
                      Verdict::Acceptable, "0.30" }),
    kv::test::CaseName());

TEST(ReadoutDecision, IgnoresDifferentialsBeyondTheLimit)
{
    // 2.0006 is ignored although it would round to 2.00, so the limit is checked on d itself; NaN
    // and infinity are ignored too.
    for (const double d :
         { 2.001, -2.001, 2.0006, -2.5, 86399.0, -86399.0, 1e300,
           std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_FALSE(kv::decideReadout(d, Touchpad, StartingBlock, {}).has_value()) << d;
}

} // namespace
