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

std::string formatHundredths(std::int64_t milliseconds, const LocaleSeparators &separators)
{
    // Unsigned, so that the most negative number has a magnitude too.
    const std::uint64_t magnitude = milliseconds < 0 ? ~static_cast<std::uint64_t>(milliseconds) + 1
                                                     : static_cast<std::uint64_t>(milliseconds);
    const std::uint64_t hundredths = magnitude / 10 + (magnitude % 10 >= 5 ? 1 : 0);

    std::string out;
    // A negative value that rounds to zero is written without a sign.
    if (milliseconds < 0 && hundredths != 0)
        out.push_back('-');
    out += std::to_string(hundredths / 100);
    out += separators.decimal;
    const auto fraction = static_cast<int>(hundredths % 100);
    out.push_back(static_cast<char>('0' + fraction / 10));
    out.push_back(static_cast<char>('0' + fraction % 10));
    return out;
}

} // namespace kv
