// The results history: one row per differential of every journal day, the labels given to
// them, the filters of the History window and the coach's summary. Plain C++.
#pragma once

#include "core/eventkind.h"
#include "core/readoutdecision.h"
#include "storage/journalreader.h"
#include "storage/measurementlabels.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kv {

// What a measurement is, from the device pair.
enum class MeasurementKind : std::uint8_t { RelayTakeover, StartReaction, BackstrokeStart, Other };
inline constexpr MeasurementKind AllMeasurementKinds[]
    = { MeasurementKind::RelayTakeover, MeasurementKind::StartReaction,
        MeasurementKind::BackstrokeStart, MeasurementKind::Other };

MeasurementKind measurementKindOf(InputType input1Type, InputType input2Type);
// "relay takeover", "start reaction", "backstroke start", "other pair".
const char *measurementKindName(MeasurementKind kind);

// One differential of the journal, compact: a season holds hundreds of thousands.
struct HistoryRow
{
    MeasurementKey key;
    InputType input1Type = 0;
    InputType input2Type = 0;
    std::int32_t dMs = 0; // d in ms, signed
    std::uint32_t file = 0; // index into MeasurementHistory::files()
    std::uint32_t labels = 0; // index into the history's labels; 0 for none
    std::array<char, 11> readoutText {}; // NUL-terminated; the readout's texts are short
    bool shown = false;
    Verdict verdict = Verdict::Acceptable;

    MeasurementKind kind() const { return measurementKindOf(input1Type, input2Type); }
    std::string_view readout() const { return readoutText.data(); }
    // The day of the differential's line (days since 1970-01-01).
    std::int32_t day() const { return dayNumberOf(key); }
    // The later of the two rule times in ms since local midnight: the edge that completed
    // the measurement. A line without rule times (from an early version) gives the time of
    // day it was journaled.
    std::int32_t secondEdgeMs() const;
    // The pair's acceptance threshold in ms: -39 for the touchpad and starting block, else 0.
    std::int32_t thresholdMs() const;
};

// A row made from a differential record of the file with index `file`.
HistoryRow historyRowOf(const JournalDifferential &differential, std::uint32_t file);

// Texts of the table and the exports.
std::string signedMillisecondsText(std::int32_t ms); // "+300", "-25", "0"
std::string timeOfDayText(std::int32_t msOfDay); // "14:25:03.412"
std::string verdictText(const HistoryRow &row); // "Acceptable", "Early", or empty when ignored
std::string sizeText(const HistoryRow &row); // "shown" or "ignored"
std::string deviceTypeName(InputType type); // "Touchpad", ..., or "Type 7"

// The filters of the History window; a default filter shows every shown (not ignored) row.
struct HistoryFilter
{
    std::optional<std::int32_t> firstDay; // days since 1970-01-01, inclusive
    std::optional<std::int32_t> lastDay;
    std::optional<MeasurementKind> kind;
    std::optional<Verdict> verdict; // ignored rows have none and never match one
    bool showIgnored = false;
    std::string labelText; // searched in every label, ignoring ASCII case

    bool accepts(const HistoryRow &row, const MeasurementLabels &labels) const;
};

// The rows in the order the table shows them, newest first, with their labels. Older rows
// are added at the end as the loader streams them, new measurements at the front.
class MeasurementHistory final
{
public:
    MeasurementHistory();

    std::size_t size() const { return m_rows.size(); }
    const HistoryRow &row(std::size_t index) const { return m_rows[index]; }
    const MeasurementLabels &labels(std::size_t index) const;
    const MeasurementLabels &labelsOf(const HistoryRow &row) const { return m_labels[row.labels]; }

    // Files are named once; rows refer to them by index.
    std::uint32_t fileIndex(const std::string &path);
    const std::string &filePath(std::uint32_t index) const { return m_files[index]; }

    // Adds an older row at the end; false (and nothing added) when a row with its key is in
    // the history already (a measurement that came live while its day was being read).
    bool appendOlder(HistoryRow row, const MeasurementLabels &labels);
    // Adds a new measurement at the front; false when its key is there already.
    bool prependNew(HistoryRow row, const MeasurementLabels &labels);
    // Whether a row with this key was added at the front.
    bool cameLive(const MeasurementKey &key) const { return m_newKeys.contains(key); }
    // Replaces the labels of a row.
    void setLabels(std::size_t index, const MeasurementLabels &labels);
    // The row with this key, or none.
    std::optional<std::size_t> find(const MeasurementKey &key) const;

private:
    std::uint32_t storeLabels(const MeasurementLabels &labels);

    std::deque<HistoryRow> m_rows;
    std::vector<MeasurementLabels> m_labels; // [0] is the empty set
    std::vector<std::string> m_files;
    // Keys of rows added at the front while older ones may still be streaming in: only
    // those can come twice.
    std::unordered_set<MeasurementKey, MeasurementKeyHash> m_newKeys;
};

// The coach's figures for one label value and one measurement kind, over shown rows.
struct SummaryLine
{
    std::string group; // the label value; "(none)" for rows without one
    MeasurementKind kind = MeasurementKind::Other;
    std::size_t count = 0;
    std::optional<std::int32_t> bestMs; // the smallest acceptable d
    double meanMs = 0;
    double standardDeviationMs = 0; // sample standard deviation; 0 for a single row
    std::size_t early = 0;
};

// Groups the shown rows among `indices` by the label `field` and by kind, in order of the
// group's text and then the kind.
std::vector<SummaryLine> summarize(const MeasurementHistory &history,
                                   const std::vector<std::size_t> &indices, LabelField field);

} // namespace kv
