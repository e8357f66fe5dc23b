/*
 * Resolves the results history against the start list: labels that name an event and a heat by
 * number plus a lane become a start-list entry, used both for the CSV export's meet columns and
 * for gathering each entry's start and takeover readings. Both paths read labels with numberIn and
 * find the entry through entryNamed, so a label either names an entry exactly or is ignored.
 */
#include "meet/meetreadings.h"

#include <charconv>
#include <map>
#include <optional>
#include <tuple>

namespace kv {

namespace {

// The whole text must be a decimal int: "12" passes, while "", "12a", " 12", "+12" and
// out-of-range values give none.
std::optional<int> numberIn(const std::string &text)
{
    int value = 0;
    const char *const end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

// The entry the labels name, or none.
const MeetEntry *entryNamed(const StartList &startList, const MeasurementLabels &labels)
{
    const auto event = numberIn(labels[LabelField::Event]);
    const auto heat = numberIn(labels[LabelField::Heat]);
    const auto lane = numberIn(labels[LabelField::Lane]);
    if (!event || !heat || !lane)
        return nullptr;
    // The heat is found by numbers through heatNumbered, so the start list must already be
    // indexed.
    const std::optional<HeatPlace> place = startList.heatNumbered(*event, *heat);
    return place ? startList.entryIn(*place, *lane) : nullptr;
}

} // namespace

MeetColumnsOf meetColumnsOf(const StartList &startList)
{
    return [&startList](const MeasurementLabels &labels) {
        MeetColumns columns;
        const MeetEntry *entry = entryNamed(startList, labels);
        if (!entry)
            return columns;
        int athleteId = entry->athleteId;
        if (entry->isRelay()) {
            // No leg means the first swimmer; an unreadable leg becomes 0.
            const int leg = labels[LabelField::Leg].empty()
                ? 1
                : numberIn(labels[LabelField::Leg]).value_or(0);
            athleteId = 0;
            // There is no break: if two swimmers share the position, the later one's id is kept.
            for (const RelaySwimmer &swimmer : entry->swimmers) {
                if (swimmer.position == leg)
                    athleteId = swimmer.athleteId;
            }
            columns.club = entry->club.toStdString();
        }
        // A found athlete's club replaces the relay's own; otherwise a relay keeps its club and
        // athleteId is not set.
        if (const MeetAthlete *athlete = startList.athlete(athleteId)) {
            columns.athleteId = std::to_string(athleteId);
            columns.club = athlete->club.toStdString();
        }
        return columns;
    };
}

std::vector<MeasuredEntry> meetReadings(const StartList &startList,
                                        const MeasurementHistory &history,
                                        const std::vector<std::size_t> &rows)
{
    // An ordered map, so the result comes out sorted by event id, heat id and lane.
    std::map<std::tuple<int, int, int>, MeasuredEntry> byPlace; // event id, heat id, lane
    for (const std::size_t i : rows) {
        const HistoryRow &row = history.row(i);
        if (row.labels == 0) // most rows of a long history: nothing names their entry
            continue;
        const MeasurementLabels &labels = history.labels(i);
        if (!row.shown || labels[LabelField::Note] == "extra")
            continue;
        const MeetEntry *entry = entryNamed(startList, labels);
        if (!entry)
            continue;
        const std::optional<int> leg = labels[LabelField::Leg].empty()
            ? std::optional<int>(1)
            : numberIn(labels[LabelField::Leg]);
        const EntryReading reading { row.dMs, row.verdict };
        // Created even for a row that then adds nothing; places left with no start and no
        // takeovers are dropped below.
        MeasuredEntry &measured = byPlace[{ entry->eventId, entry->heatId, entry->lane }];
        measured.eventId = entry->eventId;
        measured.heatId = entry->heatId;
        measured.lane = entry->lane;
        switch (row.kind()) {
        case MeasurementKind::StartReaction:
        case MeasurementKind::BackstrokeStart:
            // Only the first start in `rows` order is kept, and try_emplace does the same for each
            // takeover leg; an unreadable leg matches neither case.
            if (leg == 1 && !measured.start)
                measured.start = reading;
            break;
        case MeasurementKind::RelayTakeover:
            if (leg && *leg >= 2)
                measured.takeovers.try_emplace(*leg, reading);
            break;
        case MeasurementKind::Other:
            break;
        }
    }
    std::vector<MeasuredEntry> readings;
    for (auto &[place, measured] : byPlace) {
        if (measured.start || !measured.takeovers.empty())
            readings.push_back(std::move(measured));
    }
    return readings;
}

} // namespace kv
