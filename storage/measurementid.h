// The stable id of a measurement: derived from its differential line in the journal, so it
// never changes and label records can point at it.
#pragma once

#include "core/wallclock.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// A differential line's wall_time, first_time and second_time. Two differentials never
// share all three: even one evaluated inside another's readout update has a rule time of
// its own. The text form is "<wall_time>/<first_time>/<second_time>", e.g.
// "2024-03-05T14:03:07.125+01:00/50587.300/50587.000".
struct MeasurementKey
{
    std::int64_t wallMs = 0; // the local date-time in ms since 1970-01-01 00:00 local
    std::int32_t firstMs = 0; // first_time in ms since local midnight; 0 when empty
    std::int32_t secondMs = 0; // second_time likewise
    std::int16_t utcOffsetMinutes = 0;

    friend bool operator==(const MeasurementKey &, const MeasurementKey &) = default;
};

struct MeasurementKeyHash
{
    std::size_t operator()(const MeasurementKey &key) const noexcept;
};

MeasurementKey measurementKeyOf(const LocalDateTime &wall, double firstTime, double secondTime);
// The local date-time the key's wall time stands for.
LocalDateTime wallTimeOf(const MeasurementKey &key);
// Days since 1970-01-01 of the key's local date.
std::int32_t dayNumberOf(const MeasurementKey &key);

std::string measurementIdText(const MeasurementKey &key);
std::optional<MeasurementKey> parseMeasurementId(std::string_view text);

// Days since 1970-01-01 of a civil date, and back; valid for any Gregorian date.
std::int32_t dayNumber(int year, int month, int day);
void civilDate(std::int32_t dayNumber, int &year, int &month, int &day);
// "YYYY-MM-DD" to a day number; none for anything else or an impossible date.
std::optional<std::int32_t> parseIsoDate(std::string_view text);
std::string isoDateText(std::int32_t dayNumber);

// "2024-03-05T14:03:07.125+01:00" as the journal writes it; none for anything else.
std::optional<LocalDateTime> parseIsoLocal(std::string_view text);
// A decimal number as the journal writes it ("-0.025", "50700.125"); none for anything else.
std::optional<double> parseJournalNumber(std::string_view text);
// Seconds to whole milliseconds, rounded to the nearest.
std::int32_t millisecondsOf(double seconds);

} // namespace kv
