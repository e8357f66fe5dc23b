// The evidence behind past measurements: a journal day replayed through the exchange
// recorder, so a past timeline is built from the journal's edges exactly as the live one.
#pragma once

#include "core/timelinerecorder.h"
#include "storage/measurementid.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace kv {

using MeasurementKeys = std::unordered_set<MeasurementKey, MeasurementKeyHash>;
using ReplayedMeasurements
    = std::unordered_map<MeasurementKey, ExchangeMeasurement, MeasurementKeyHash>;

// Feeds the events and differentials of a journal file's text, in order, to a fresh
// recorder, and keeps the measurements frozen for the wanted keys. The recorder starts
// empty at the start of the day's file, as it does when the program starts.
ReplayedMeasurements replayMeasurements(std::string_view journalText,
                                        const MeasurementKeys &wanted);

// The same for the journal file at `path`, read a piece at a time; none when it cannot be
// read.
std::optional<ReplayedMeasurements> replayJournalFile(const std::string &path,
                                                      const MeasurementKeys &wanted);

// The same for one measurement of a journal file; none when the file cannot be read or does
// not hold it (yet).
std::optional<ExchangeMeasurement> replayMeasurement(const std::string &path,
                                                     const MeasurementKey &key);

} // namespace kv
