// Time texts, the general number format and the "0.00" pattern.
#include "core/textformats.h"
#include "core/wallclock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace kv;

namespace {

using kv::ClockReading;
using kv::LocaleSeparators;

const LocaleSeparators Dot { ".", ":" };
const LocaleSeparators Comma { ",", "." };

// The reading's fields are hour, minute, second and millisecond, in that order, as the expected
// sums show.
struct ClockCase
{
    ClockReading reading;
    double expected;
};

class ClockTimeTest : public testing::TestWithParam<ClockCase>
{ };

// Each expected value adds milliseconds / 1000 to the second, then the minutes times 60, then the
// hours times 3600. For example, { 0, 1, 40, 39 } gives ((0.039 + 40) + 60.0) + 0.0. Double
// addition is not associative, so another order could change the last bit.
TEST_P(ClockTimeTest, AddsTheFieldsInTheFixedOrder)
{
    // Compared bit for bit: the thresholds depend on the exact double.
    EXPECT_EQ(kv::clockTimeOf(GetParam().reading), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, ClockTimeTest,
    testing::Values(ClockCase { { 0, 0, 0, 0 }, 0.0 }, ClockCase { { 0, 1, 40, 0 }, 100.0 },
                    ClockCase { { 0, 1, 40, 39 }, ((39 / 1000.0 + 40) + 60.0) + 0.0 },
                    ClockCase { { 0, 0, 50, 300 }, 300 / 1000.0 + 50 },
                    ClockCase { { 23, 59, 59, 999 }, ((0.999 + 59) + 59 * 60.0) + 23 * 3600.0 },
                    ClockCase { { 9, 5, 3, 7 }, ((0.007 + 3) + 300.0) + 32400.0 }));

TEST(ClockTime, StampsAHundredAndThirtyNineThousandthsApart)
{
    // The takeover case the readout rules are tuned to.
    const double d = kv::clockTimeOf({ 0, 1, 40, 0 }) - kv::clockTimeOf({ 0, 1, 40, 39 });
    // The difference is 100.0 minus 100.039 as a double. That sum cannot be held exactly, so the
    // result is -0.03900000000000148 rather than -0.039. The general format test below prints this
    // same value.
    EXPECT_EQ(d, -0.03900000000000148);
}

// Only ranges can be checked against the live clock. Seconds may reach 60, which leaves room for a
// leap second.
TEST(SystemWallClock, GivesFieldsInRange)
{
    kv::SystemWallClock clock;
    const ClockReading r = clock.now();
    EXPECT_GE(r.hour, 0);
    EXPECT_LE(r.hour, 23);
    EXPECT_GE(r.minute, 0);
    EXPECT_LE(r.minute, 59);
    EXPECT_GE(r.second, 0);
    EXPECT_LE(r.second, 60);
    EXPECT_GE(r.millisecond, 0);
    EXPECT_LE(r.millisecond, 999);
}

struct LogTimeCase
{
    ClockReading reading;
    LocaleSeparators separators;
    const char *expected;
};

class LogTimeTest : public testing::TestWithParam<LogTimeCase>
{ };

// Hours, minutes and seconds are padded to two digits and joined by the time separator.
// Milliseconds are padded to three digits after a full stop, and the locale's decimal separator
// never appears.
TEST_P(LogTimeTest, Formats)
{
    EXPECT_EQ(kv::formatLogTime(GetParam().reading, GetParam().separators), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, LogTimeTest,
    testing::Values(LogTimeCase { { 9, 5, 3, 7 }, Dot, "09:05:03.007" },
                    LogTimeCase { { 9, 5, 3, 50 }, Dot, "09:05:03.050" },
                    LogTimeCase { { 9, 5, 3, 500 }, Dot, "09:05:03.500" },
                    LogTimeCase { { 9, 5, 3, 5 }, Dot, "09:05:03.005" },
                    // Always three digits, so that 13.029 and 13.070 read below 13.111 as
                    // what they are.
                    LogTimeCase { { 0, 0, 13, 29 }, Dot, "00:00:13.029" },
                    LogTimeCase { { 0, 0, 13, 70 }, Dot, "00:00:13.070" },
                    LogTimeCase { { 0, 0, 13, 111 }, Dot, "00:00:13.111" },
                    LogTimeCase { { 0, 0, 0, 0 }, Dot, "00:00:00.000" },
                    LogTimeCase { { 23, 59, 59, 999 }, Dot, "23:59:59.999" },
                    LogTimeCase { { 12, 30, 45, 120 }, Dot, "12:30:45.120" },
                    // The separator between seconds and milliseconds stays a full stop.
                    LogTimeCase { { 9, 5, 3, 7 }, Comma, "09.05.03.007" },
                    LogTimeCase { { 9, 5, 3, 7 }, { ",", "h" }, "09h05h03.007" },
                    LogTimeCase { { 14, 0, 9, 99 },
                                  { ".", "\xEF\xBC\x9A" },
                                  "14\xEF\xBC\x9A"
                                  "00\xEF\xBC\x9A"
                                  "09.099" }));

struct NumberCase
{
    double value;
    LocaleSeparators separators;
    const char *expected;
};

class GeneralFormatTest : public testing::TestWithParam<NumberCase>
{ };

// The cases pin formatGeneral to at most 15 significant digits, with trailing zeros dropped and
// the locale's decimal separator. Values below 1e-4 or from 1e15 up use E notation, with no plus
// sign and no padded exponent. -0.0 prints as "0".
TEST_P(GeneralFormatTest, Formats)
{
    EXPECT_EQ(kv::formatGeneral(GetParam().value, GetParam().separators), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, GeneralFormatTest,
    testing::Values(
        NumberCase { 0.0, Dot, "0" }, NumberCase { -0.0, Dot, "0" },
        NumberCase { 100.0, Dot, "100" }, NumberCase { 100.5, Dot, "100.5" },
        NumberCase { 100.5, Comma, "100,5" }, NumberCase { -0.025, Dot, "-0.025" },
        NumberCase { -0.03900000000000148, Dot, "-0.0390000000000015" },
        NumberCase { 0.29999999999999716, Dot, "0.299999999999997" },
        NumberCase { 0.1 + 0.2, Dot, "0.3" }, NumberCase { 1.0 / 3.0, Dot, "0.333333333333333" },
        NumberCase { 1.23456789012345678, Dot, "1.23456789012346" },
        NumberCase { 86399.999, Dot, "86399.999" }, NumberCase { 0.0001, Dot, "0.0001" },
        NumberCase { 0.00012345, Comma, "0,00012345" }, NumberCase { 0.00001, Dot, "1E-5" },
        NumberCase { -0.000015, Comma, "-1,5E-5" }, NumberCase { 1.5e20, Dot, "1.5E20" },
        NumberCase { 1e15, Dot, "1E15" }, NumberCase { 999999999999999.0, Dot, "999999999999999" },
        NumberCase { -123456789012345.0, Dot, "-123456789012345" },
        // Rounded to 15 digits first, then written as what it rounded to.
        NumberCase { 9.999999999999999e14, Dot, "1E15" },
        NumberCase { 0.00009999999999999999, Dot, "0.0001" },
        NumberCase { 1.25e-300, Dot, "1.25E-300" }));

struct HundredthsCase
{
    std::int64_t milliseconds;
    LocaleSeparators separators;
    const char *expected;
};

class HundredthsFormatTest : public testing::TestWithParam<HundredthsCase>
{ };

// The input is whole milliseconds, rounded to hundredths with halves going away from zero. So 125
// gives "0.13" and -15 gives "-0.02", while -4 rounds to "0.00" with no minus sign.
TEST_P(HundredthsFormatTest, RoundsHalfUp)
{
    EXPECT_EQ(kv::formatHundredths(GetParam().milliseconds, GetParam().separators),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Milliseconds, HundredthsFormatTest,
    testing::Values(
        HundredthsCase { 0, Dot, "0.00" }, HundredthsCase { 2000, Dot, "2.00" },
        HundredthsCase { 250, Dot, "0.25" }, HundredthsCase { 1500, Comma, "1,50" },
        HundredthsCase { 125, Dot, "0.13" }, HundredthsCase { 5, Dot, "0.01" },
        HundredthsCase { 4, Dot, "0.00" },
        // Halves round up whatever the double of the seconds would be.
        HundredthsCase { 1005, Dot, "1.01" }, HundredthsCase { 15, Dot, "0.02" },
        HundredthsCase { 35, Dot, "0.04" }, HundredthsCase { 300, Dot, "0.30" },
        HundredthsCase { 39, Dot, "0.04" }, HundredthsCase { 9996, Dot, "10.00" },
        HundredthsCase { 99999, Dot, "100.00" }, HundredthsCase { 1234568, Comma, "1234,57" },
        HundredthsCase { std::numeric_limits<std::int64_t>::max(), Dot, "9223372036854775.81" },
        HundredthsCase { std::numeric_limits<std::int64_t>::min(), Dot, "-9223372036854775.81" },
        HundredthsCase { -250, Dot, "-0.25" }, HundredthsCase { -15, Dot, "-0.02" },
        HundredthsCase { -4, Dot, "0.00" }));

TEST(GeneralFormat, WritesNonFiniteValuesAsWords)
{
    // Non-finite values are written as upper-case words, and only negative infinity carries a
    // sign.
    EXPECT_EQ(kv::formatGeneral(std::numeric_limits<double>::infinity(), Dot), "INF");
    EXPECT_EQ(kv::formatGeneral(-std::numeric_limits<double>::infinity(), Dot), "-INF");
    EXPECT_EQ(kv::formatGeneral(std::numeric_limits<double>::quiet_NaN(), Dot), "NAN");
}

} // namespace
