// The labels an official or a coach gives a measurement, and the journal's label record
// that carries them.
#pragma once

#include "storage/measurementid.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

enum class LabelField { Event, Heat, Lane, Leg, Athlete, Note };
inline constexpr std::array<LabelField, 6> AllLabelFields { LabelField::Event,   LabelField::Heat,
                                                            LabelField::Lane,    LabelField::Leg,
                                                            LabelField::Athlete, LabelField::Note };
// "Event", "Heat", "Lane", "Leg", "Athlete", "Note".
const char *labelFieldTitle(LabelField field);

// Free texts; a heat, lane or leg is usually a number but need not be.
struct MeasurementLabels
{
    std::array<std::string, AllLabelFields.size()> values;

    const std::string &operator[](LabelField field) const
    {
        return values[static_cast<std::size_t>(field)];
    }
    std::string &operator[](LabelField field) { return values[static_cast<std::size_t>(field)]; }
    bool empty() const;
    friend bool operator==(const MeasurementLabels &, const MeasurementLabels &) = default;
};

// The labels for the measurement after this one: the leg counts 1, 2, 3, 4 and then starts
// again at 1 with the next heat (a numeric heat counts up by one). An empty or non-numeric
// leg is left as it is.
MeasurementLabels nextLabels(const MeasurementLabels &labels);

// "event=..;heat=..;lane=..;leg=..;athlete=..;note=..", each value escaped as below.
std::string labelsText(const MeasurementLabels &labels);
// The labels of such a text; unknown names are ignored, missing ones are empty.
MeasurementLabels parseLabelsText(std::string_view text);

// The note column of a label record: "measurement=<id>;event=..;heat=..;lane=..;leg=..;
// athlete=..;note=..", where '%', ';', '=' and control characters inside a value are
// written as %XX, so the record is always one physical line.
std::string labelRecordText(const MeasurementKey &key, const MeasurementLabels &labels);

struct LabelRecord
{
    MeasurementKey key;
    MeasurementLabels labels;
};
// None for a text without a valid measurement id; unknown names are ignored, missing ones
// are empty.
std::optional<LabelRecord> parseLabelRecordText(std::string_view text);

// Whether any of the labels contains `needle`, ignoring ASCII case; an empty needle
// matches everything.
bool labelsContain(const MeasurementLabels &labels, std::string_view needle);

} // namespace kv
