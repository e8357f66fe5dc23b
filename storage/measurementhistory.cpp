// History rows, their texts, the filters and the coach's summary.
#include "storage/measurementhistory.h"

#include "core/paddednumber.h"
#include "core/pairrules.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace kv {

// Either order of the two devices gives the same kind, because pairIs tests both orders:
// StartSystem on input 1 with StartingBlock on input 2 is still a start reaction. A touchpad with
// either a starting block or a push button is a relay takeover, and every other pair, including
// two devices of one type, is Other.
MeasurementKind measurementKindOf(InputType input1Type, InputType input2Type)
{
    using namespace InputKind;
    const auto pairIs = [&](InputType a, InputType b) {
        return (input1Type == a && input2Type == b) || (input1Type == b && input2Type == a);
    };
    if (pairIs(Touchpad, StartingBlock) || pairIs(Touchpad, PushButton))
        return MeasurementKind::RelayTakeover;
    if (pairIs(StartingBlock, StartSystem))
        return MeasurementKind::StartReaction;
    if (pairIs(Touchpad, StartSystem))
        return MeasurementKind::BackstrokeStart;
    return MeasurementKind::Other;
}

const char *measurementKindName(MeasurementKind kind)
{
    // Other and any value outside the enum both fall through to "other pair".
    switch (kind) {
    case MeasurementKind::RelayTakeover:
        return "relay takeover";
    case MeasurementKind::StartReaction:
        return "start reaction";
    case MeasurementKind::BackstrokeStart:
        return "backstroke start";
    case MeasurementKind::Other:
        break;
    }
    return "other pair";
}

std::int32_t HistoryRow::thresholdMs() const
{
    // Only tolerance pairs have a threshold, converted from seconds to rounded milliseconds; every
    // other pair compares against 0.
    return isTolerancePair(input1Type, input2Type) ? millisecondsOf(TakeoverTolerance) : 0;
}

std::int32_t HistoryRow::secondEdgeMs() const
{
    // With both rule times zero, the time of day is wallMs less the start of its day. For example,
    // 52,503,412 ms past midnight is 14:35:03.412.
    if (key.firstMs == 0 && key.secondMs == 0)
        return static_cast<std::int32_t>(key.wallMs - std::int64_t { day() } * 86'400'000);
    return std::max(key.firstMs, key.secondMs);
}

HistoryRow historyRowOf(const JournalDifferential &differential, std::uint32_t file)
{
    HistoryRow row;
    row.key = differential.key;
    row.input1Type = differential.input1Type;
    row.input2Type = differential.input2Type;
    // d is rounded to whole ms and clamped to ±2,000,000,000.
    row.dMs = millisecondsOf(differential.d);
    row.file = file;
    row.shown = differential.shown;
    row.verdict = differential.verdict;
    // The copy is cut to the array size minus one so the NUL always fits: a 14-character readout
    // keeps its first 10 characters.
    const std::size_t length
        = std::min(differential.readoutText.size(), row.readoutText.size() - 1);
    // An ignored differential's empty text may point nowhere: copy, never memcpy from null.
    std::copy_n(differential.readoutText.begin(), length, row.readoutText.begin());
    row.readoutText[length] = '\0';
    return row;
}

std::string signedMillisecondsText(std::int32_t ms)
{
    if (ms == 0)
        return "0";
    // Only positive values get a sign added; to_string already writes the '-' of negative ones.
    return (ms > 0 ? "+" : "") + std::to_string(ms);
}

std::string timeOfDayText(std::int32_t msOfDay)
{
    std::string text;
    // Negative times print as midnight. Hours do not wrap at 24, so a value past one day prints an
    // hour of 24 or more.
    const int ms = std::max(0, msOfDay);
    appendPadded(text, ms / 3'600'000, 2);
    text += ':';
    appendPadded(text, ms / 60'000 % 60, 2);
    text += ':';
    appendPadded(text, ms / 1000 % 60, 2);
    text += '.';
    appendPadded(text, ms % 1000, 3);
    return text;
}

std::string verdictText(const HistoryRow &row)
{
    // An ignored row has no verdict, so its text is empty.
    if (!row.shown)
        return {};
    return row.verdict == Verdict::Acceptable ? "Acceptable" : "Early";
}

std::string sizeText(const HistoryRow &row) { return row.shown ? "shown" : "ignored"; }

std::string deviceTypeName(InputType type)
{
    const std::string_view name = deviceKindName(type);
    // A type with no known name, such as 7, reads "Type 7".
    return name.empty() ? "Type " + std::to_string(type) : std::string(name);
}

bool HistoryFilter::accepts(const HistoryRow &row, const MeasurementLabels &labels) const
{
    // A row must pass every filter, and the label search, the costliest, runs last.
    if (!row.shown && !showIgnored)
        return false;
    const std::int32_t day = row.day();
    if ((firstDay && day < *firstDay) || (lastDay && day > *lastDay))
        return false;
    if (kind && row.kind() != *kind)
        return false;
    // A verdict filter rejects ignored rows even when showIgnored lets them through the first
    // test.
    if (verdict && (!row.shown || row.verdict != *verdict))
        return false;
    return labelsContain(labels, labelText);
}

// Slot 0 holds the empty label set, so a row with labels == 0 always indexes a valid entry.
MeasurementHistory::MeasurementHistory() { m_labels.emplace_back(); }

const MeasurementLabels &MeasurementHistory::labels(std::size_t index) const
{
    return m_labels[m_rows[index].labels];
}

std::uint32_t MeasurementHistory::fileIndex(const std::string &path)
{
    // Few files (one a day), and the newest are asked for most.
    for (std::size_t i = m_files.size(); i-- > 0;) {
        if (m_files[i] == path)
            return static_cast<std::uint32_t>(i);
    }
    m_files.push_back(path);
    return static_cast<std::uint32_t>(m_files.size() - 1);
}

std::uint32_t MeasurementHistory::storeLabels(const MeasurementLabels &labels)
{
    // All empty sets share slot 0. A non-empty set gets a new slot on each call, even when it
    // equals one already stored.
    if (labels.empty())
        return 0;
    m_labels.push_back(labels);
    return static_cast<std::uint32_t>(m_labels.size() - 1);
}

bool MeasurementHistory::appendOlder(HistoryRow row, const MeasurementLabels &labels)
{
    // m_newKeys holds only the keys of rows added at the front, so older rows are checked against
    // live ones and never against each other. The emptiness test skips hashing while nothing has
    // come live.
    if (!m_newKeys.empty() && m_newKeys.contains(row.key))
        return false;
    row.labels = storeLabels(labels);
    m_rows.push_back(row);
    return true;
}

bool MeasurementHistory::prependNew(HistoryRow row, const MeasurementLabels &labels)
{
    // insert reports false for a key already present, so a duplicate live measurement leaves the
    // rows unchanged.
    if (!m_newKeys.insert(row.key).second)
        return false;
    row.labels = storeLabels(labels);
    m_rows.push_front(row);
    return true;
}

void MeasurementHistory::setLabels(std::size_t index, const MeasurementLabels &labels)
{
    HistoryRow &row = m_rows[index];
    // A row still on the shared slot 0 gets a slot of its own, so the empty set all other rows
    // share is never overwritten. A row with its own slot is overwritten in place, even with an
    // empty set.
    if (row.labels == 0) {
        row.labels = storeLabels(labels);
        return;
    }
    m_labels[row.labels] = labels;
}

std::optional<std::size_t> MeasurementHistory::find(const MeasurementKey &key) const
{
    // A linear scan from the front, so when keys repeat the newest row wins.
    const auto found = std::find_if(m_rows.begin(), m_rows.end(),
                                    [&](const HistoryRow &row) { return row.key == key; });
    if (found == m_rows.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - m_rows.begin());
}

std::vector<SummaryLine> summarize(const MeasurementHistory &history,
                                   const std::vector<std::size_t> &indices, LabelField field)
{
    struct Sums
    {
        std::size_t count = 0;
        double sum = 0;
        double sumOfSquares = 0;
        std::optional<std::int32_t> best;
        std::size_t early = 0;
    };
    // std::map orders the groups by label text, then by kind, which sets the order of the lines
    // returned.
    std::map<std::tuple<std::string, MeasurementKind>, Sums> groups;
    for (const std::size_t index : indices) {
        const HistoryRow &row = history.row(index);
        if (!row.shown)
            continue;
        std::string group = history.labelsOf(row)[field];
        if (group.empty())
            group = "(none)";
        Sums &sums = groups[{ std::move(group), row.kind() }];
        ++sums.count;
        sums.sum += row.dMs;
        sums.sumOfSquares += static_cast<double>(row.dMs) * row.dMs;
        // Early rows count toward the mean and spread but never toward best, which is the smallest
        // d among the rows that are not early.
        if (row.verdict == Verdict::Early)
            ++sums.early;
        else if (!sums.best || row.dMs < *sums.best)
            sums.best = row.dMs;
    }
    std::vector<SummaryLine> lines;
    lines.reserve(groups.size());
    for (const auto &[key, sums] : groups) {
        SummaryLine line;
        line.group = std::get<0>(key);
        line.kind = std::get<1>(key);
        line.count = sums.count;
        line.bestMs = sums.best;
        line.early = sums.early;
        // Every group holds at least one row, since a group is only created when a row is added,
        // so n is never zero.
        const double n = static_cast<double>(sums.count);
        line.meanMs = sums.sum / n;
        if (sums.count > 1) {
            // Sample variance from the running sums. For d = 10, 20 and 30 ms: (1400 - 3600/3) / 2
            // = 100, giving a deviation of 10. The max with 0 guards against a tiny negative from
            // rounding.
            const double variance = (sums.sumOfSquares - sums.sum * sums.sum / n) / (n - 1);
            line.standardDeviationMs = std::sqrt(std::max(0.0, variance));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace kv
