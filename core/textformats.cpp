// The log time text, the general number format and the "0.00" pattern.
#include "core/textformats.h"

#include "core/paddednumber.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace kv {

namespace {

// A finite double as decimal digits d1 d2 ... dn with value 0.d1...dn x 10^(exponent+1),
// i.e. d1 is the digit at 10^exponent. std::to_chars rounds correctly and ignores the
// C locale, which the program changes at start.
struct DecimalDigits
{
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

DecimalDigits toDecimalDigits(double value, int significantDigits)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific, significantDigits - 1);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));

    DecimalDigits out;
    std::size_t pos = 0;
    if (pos < text.size() && text[pos] == '-') {
        out.negative = true;
        ++pos;
    }
    for (; pos < text.size() && text[pos] != 'e'; ++pos) {
        if (text[pos] != '.')
            out.digits.push_back(text[pos]);
    }
    if (pos < text.size()) {
        ++pos; // 'e'
        const char *first = text.data() + pos;
        if (*first == '+')
            ++first;
        std::from_chars(first, text.data() + text.size(), out.exponent);
    }
    return out;
}

std::string nonFiniteText(double value)
{
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

} // namespace

std::string formatLogTime(const ClockReading &reading, const LocaleSeparators &separators)
{
    std::string out;
    out.reserve(10 + 2 * separators.time.size());
    appendPadded(out, reading.hour, 2);
    out += separators.time;
    appendPadded(out, reading.minute, 2);
    out += separators.time;
    appendPadded(out, reading.second, 2);
    out.push_back('.');
    appendPadded(out, reading.millisecond, 3);
    return out;
}

std::string formatGeneral(double value, const LocaleSeparators &separators)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    if (value == 0.0)
        return "0"; // also for -0.0: a sign on nothing would only confuse

    // Round first, then choose the notation from the rounded exponent, so that a value
    // just below a boundary that rounds onto it is written like the boundary itself.
    DecimalDigits number = toDecimalDigits(value, 15);
    while (number.digits.size() > 1 && number.digits.back() == '0')
        number.digits.pop_back();

    std::string out;
    if (number.negative)
        out.push_back('-');

    const int e = number.exponent;
    if (e >= -4 && e < 15) {
        const auto digitCount = static_cast<int>(number.digits.size());
        if (e >= 0) {
            const int integerDigits = e + 1;
            for (int i = 0; i < integerDigits; ++i)
                out.push_back(i < digitCount ? number.digits[static_cast<std::size_t>(i)] : '0');
            if (digitCount > integerDigits) {
                out += separators.decimal;
                out.append(number.digits, static_cast<std::size_t>(integerDigits));
            }
        } else {
            out.push_back('0');
            out += separators.decimal;
            out.append(static_cast<std::size_t>(-e - 1), '0');
            out += number.digits;
        }
    } else {
        out.push_back(number.digits[0]);
        if (number.digits.size() > 1) {
            out += separators.decimal;
            out.append(number.digits, 1);
        }
        out.push_back('E');
        char buffer[8];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, e);
        out.append(buffer, result.ptr);
    }
    return out;
}

std::string formatHundredths(double value, const LocaleSeparators &separators)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);

    // Halves are rounded up on the value's decimal expansion to 18 significant digits, as
    // an extended-precision formatter sees it: 1.005 is stored as 1.00499999999999989...,
    // so it gives 1.00, while 0.125 is exact and gives 0.13.
    const DecimalDigits number = toDecimalDigits(value, 18);

    // Digits of the value scaled by 100, up to and including the units of hundredths.
    const int keep = number.exponent + 3; // digits in front of the thousandths
    std::string hundredths;
    bool roundUp = false;
    if (keep > 0) {
        for (int i = 0; i < keep; ++i) {
            const auto index = static_cast<std::size_t>(i);
            hundredths.push_back(index < number.digits.size() ? number.digits[index] : '0');
        }
        const auto next = static_cast<std::size_t>(keep);
        roundUp = next < number.digits.size() && number.digits[next] >= '5';
    } else {
        hundredths = "0";
        roundUp = keep == 0 && number.digits[0] >= '5';
    }

    if (roundUp) {
        std::size_t i = hundredths.size();
        while (i > 0 && hundredths[i - 1] == '9') {
            hundredths[i - 1] = '0';
            --i;
        }
        if (i == 0)
            hundredths.insert(hundredths.begin(), '1');
        else
            ++hundredths[i - 1];
    }

    const auto first = hundredths.find_first_not_of('0');
    hundredths.erase(0, first == std::string::npos ? hundredths.size() : first);
    if (hundredths.size() < 3)
        hundredths.insert(0, 3 - hundredths.size(), '0');

    std::string out;
    // A negative value that rounds to zero is written without a sign.
    if (number.negative && hundredths.find_first_not_of('0') != std::string::npos)
        out.push_back('-');
    out.append(hundredths, 0, hundredths.size() - 2);
    out += separators.decimal;
    out.append(hundredths, hundredths.size() - 2);
    return out;
}

} // namespace kv
