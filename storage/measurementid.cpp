// Measurement ids and the date and number texts they are made of.
#include "storage/measurementid.h"

#include "core/paddednumber.h"
#include "storage/sessionjournal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kv {

namespace {

constexpr std::int64_t MsPerDay = 86'400'000;

// Reads exactly `count` ASCII digits starting at `at`. It fails when they run past the end or a
// character is not a digit, and `value` may already hold partial digits when it fails.
bool parseDigits(std::string_view text, std::size_t at, std::size_t count, int &value)
{
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

int daysInMonth(int year, int month)
{
    static constexpr int Days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : Days[month - 1];
}

bool validDate(int year, int month, int day)
{
    // The month range is tested first, so daysInMonth never indexes Days outside 1..12.
    return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

void appendMilliseconds(std::string &out, std::int32_t ms)
{
    // Writes seconds with three decimals: -1500 gives "-1.500", 25 gives "0.025".
    if (ms < 0) {
        out += '-';
        ms = -ms;
    }
    out += std::to_string(ms / 1000);
    out += '.';
    appendPadded(out, ms % 1000, 3);
}

} // namespace

std::size_t MeasurementKeyHash::operator()(const MeasurementKey &key) const noexcept
{
    // Multiplying by odd constants and folding with shifts spreads the bits of the wall time, both
    // rule times and the offset over the whole hash.
    std::uint64_t h = static_cast<std::uint64_t>(key.wallMs) * 0x9E3779B97F4A7C15ULL;
    h ^= (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.firstMs)) << 32)
        | static_cast<std::uint32_t>(key.secondMs);
    h *= 0xBF58476D1CE4E5B9ULL;
    // The offset goes through uint16 so a negative offset sets only the low 16 bits.
    h ^= static_cast<std::uint64_t>(static_cast<std::uint16_t>(key.utcOffsetMinutes));
    return static_cast<std::size_t>(h ^ (h >> 31));
}

std::int32_t dayNumber(int year, int month, int day)
{
    // Days from civil: the proleptic Gregorian calendar counted from 1970-01-01.
    year -= month <= 2 ? 1 : 0;
    // Rounds the era down for negative years, since integer division truncates toward zero.
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Trace for 1970-01-01: year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135,080; 4 ×
    // 146,097 + 135,080 = 719,468, and subtracting that leaves 0.
    return era * 146097 + dayOfEra - 719468;
}

void civilDate(std::int32_t days, int &year, int &month, int &day)
{
    // Runs dayNumber backwards: day 0 gives 1970-01-01.
    days += 719468;
    const int era = (days >= 0 ? days : days - 146096) / 146097;
    const int dayOfEra = days - era * 146097;
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // Moves January and February back into the calendar year, undoing the March-based count.
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

std::optional<std::int32_t> parseIsoDate(std::string_view text)
{
    int year = 0;
    int month = 0;
    int day = 0;
    // Needs exactly "YYYY-MM-DD" and a date that exists, so "2024-02-30" is refused.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !parseDigits(text, 0, 4, year)
        || !parseDigits(text, 5, 2, month) || !parseDigits(text, 8, 2, day)
        || !validDate(year, month, day))
        return std::nullopt;
    return dayNumber(year, month, day);
}

std::string isoDateText(std::int32_t days)
{
    int year = 0;
    int month = 0;
    int day = 0;
    civilDate(days, year, month, day);
    std::string text;
    appendPadded(text, year, 4);
    text += '-';
    appendPadded(text, month, 2);
    text += '-';
    appendPadded(text, day, 2);
    return text;
}

std::optional<LocalDateTime> parseIsoLocal(std::string_view text)
{
    // 2024-03-05T14:03:07.125+01:00
    if (text.size() != 29 || text[10] != 'T' || text[13] != ':' || text[16] != ':'
        || text[19] != '.' || (text[23] != '+' && text[23] != '-') || text[26] != ':')
        return std::nullopt;
    const auto date = parseIsoDate(text.substr(0, 10));
    LocalDateTime t;
    int offsetHours = 0;
    int offsetMinutes = 0;
    if (!date || !parseDigits(text, 11, 2, t.hour) || !parseDigits(text, 14, 2, t.minute)
        || !parseDigits(text, 17, 2, t.second) || !parseDigits(text, 20, 3, t.millisecond)
        || !parseDigits(text, 24, 2, offsetHours) || !parseDigits(text, 27, 2, offsetMinutes)
        || t.hour > 23 || t.minute > 59 || t.second > 60 || offsetMinutes > 59 || offsetHours > 23)
        return std::nullopt;
    civilDate(*date, t.year, t.month, t.day);
    // The sign applies to the whole offset: "-05:30" gives -330 minutes.
    t.utcOffsetMinutes = (offsetHours * 60 + offsetMinutes) * (text[23] == '-' ? -1 : 1);
    return t;
}

std::optional<double> parseJournalNumber(std::string_view text)
{
    // Accepts only text that is wholly a fixed-notation number: a leading '+', trailing
    // characters, an exponent, infinity and NaN are all refused.
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    double value = 0;
    const auto result
        = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (result.ec != std::errc {} || result.ptr != text.data() + text.size()
        || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::int32_t millisecondsOf(double seconds)
{
    // A day has fewer than 2^31 ms; anything beyond is no clock time and is clamped.
    const double ms = std::round(seconds * 1000.0);
    // Rounds to whole milliseconds, so 1.2346 s gives 1235. Something like 3,000,000 s clamps to
    // 2,000,000,000.
    if (ms > 2'000'000'000.0)
        return 2'000'000'000;
    if (ms < -2'000'000'000.0)
        return -2'000'000'000;
    return static_cast<std::int32_t>(ms);
}

MeasurementKey measurementKeyOf(const LocalDateTime &wall, double firstTime, double secondTime)
{
    MeasurementKey key;
    // The time of day is computed in 64 bits so it cannot overflow before it is added to the day.
    const std::int64_t timeOfDay
        = ((wall.hour * 60LL + wall.minute) * 60LL + wall.second) * 1000LL + wall.millisecond;
    // wallMs counts local wall-clock ms from 1970-01-01. The UTC offset is stored beside it and
    // never applied.
    key.wallMs = dayNumber(wall.year, wall.month, wall.day) * MsPerDay + timeOfDay;
    key.firstMs = millisecondsOf(firstTime);
    key.secondMs = millisecondsOf(secondTime);
    key.utcOffsetMinutes = static_cast<std::int16_t>(wall.utcOffsetMinutes);
    return key;
}

std::int32_t dayNumberOf(const MeasurementKey &key)
{
    std::int64_t days = key.wallMs / MsPerDay;
    // Floors the division, so a wallMs of -1 falls on day -1, not day 0.
    if (key.wallMs % MsPerDay < 0)
        --days;
    return static_cast<std::int32_t>(days);
}

LocalDateTime wallTimeOf(const MeasurementKey &key)
{
    LocalDateTime t;
    const std::int32_t days = dayNumberOf(key);
    civilDate(days, t.year, t.month, t.day);
    // Floor division keeps ms within 0..86,399,999, so every field below is non-negative.
    std::int64_t ms = key.wallMs - days * MsPerDay;
    // A leap second (:60) is kept in the journal's text; in the key it runs into the next
    // minute, which is all the id needs.
    t.millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    t.second = static_cast<int>(ms % 60);
    ms /= 60;
    t.minute = static_cast<int>(ms % 60);
    t.hour = static_cast<int>(ms / 60);
    t.utcOffsetMinutes = key.utcOffsetMinutes;
    return t;
}

std::string measurementIdText(const MeasurementKey &key)
{
    // Produces "wall time/first/second", each rule time in seconds with three decimals, in the
    // text that parseMeasurementId reads back.
    std::string text = formatIsoLocal(wallTimeOf(key));
    text += '/';
    appendMilliseconds(text, key.firstMs);
    text += '/';
    appendMilliseconds(text, key.secondMs);
    return text;
}

std::optional<MeasurementKey> parseMeasurementId(std::string_view text)
{
    const std::size_t firstSlash = text.find('/');
    if (firstSlash == std::string_view::npos)
        return std::nullopt;
    const std::size_t secondSlash = text.find('/', firstSlash + 1);
    if (secondSlash == std::string_view::npos)
        return std::nullopt;
    const auto wall = parseIsoLocal(text.substr(0, firstSlash));
    const auto first
        = parseJournalNumber(text.substr(firstSlash + 1, secondSlash - firstSlash - 1));
    // Everything after the second slash is the second time, so a third slash makes the number fail
    // to parse.
    const auto second = parseJournalNumber(text.substr(secondSlash + 1));
    if (!wall || !first || !second)
        return std::nullopt;
    return measurementKeyOf(*wall, *first, *second);
}

} // namespace kv
