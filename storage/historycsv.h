// The history's rows as a CSV file for spreadsheets and a meet's results system.
#pragma once

#include "storage/measurementhistory.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// A text field as RFC 4180 says (quoted when it holds a comma, a quote or a line break).
// A text that starts with '=', '+', '-' or '@' gets a leading apostrophe first, so that a
// spreadsheet shows it instead of running it as a formula.
std::string csvTextField(std::string_view text);

// What the meet's start list says of the entry a measurement's labels name: the athlete's id
// (the leg's swimmer in a relay) and the club; empty where it says nothing.
struct MeetColumns
{
    std::string athleteId;
    std::string club;
};
using MeetColumnsOf = std::function<MeetColumns(const MeasurementLabels &labels)>;

// The header row and one row per measurement, each ending in CR LF. Columns: measurement_id,
// date, time (of the second edge), measurement, d_ms (signed whole milliseconds, a number
// column), readout_text, verdict, size, event, heat, lane, leg, athlete, note, input1_type,
// input2_type, athlete_id, club.
std::string historyCsvHeader();
std::string historyCsvLine(const HistoryRow &row, const MeasurementLabels &labels,
                           const MeetColumns &meet = {});

// Writes the rows at `indices` (in that order) as a UTF-8 CSV file, replacing what was
// there; the error in one line, or empty on success. A failed write leaves the file that was
// there as it was; a target that is not a regular file is refused (see FileReplacement).
// `meet`, when given, fills the meet's columns from the start list.
std::string writeHistoryCsv(const std::string &path, const MeasurementHistory &history,
                            const std::vector<std::size_t> &indices,
                            const MeetColumnsOf &meet = {});

} // namespace kv
