#include "meet/meetreadings.h"

#include <charconv>
#include <map>
#include <optional>
#include <tuple>

namespace kv {

namespace {

std::optional<int> numberIn(const std::string &text)
{
    int value = 0;
    const char *const end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

// The heat of the event numbered `event` numbered `heat`, or none.
std::optional<HeatPlace> heatNumbered(const StartList &startList, int event, int heat)
{
    for (const HeatPlace &place : startList.heatsInOrder()) {
        if (startList.eventOf(place).number == event && startList.heat(place).number == heat)
            return place;
    }
    return std::nullopt;
}

} // namespace

std::vector<MeasuredEntry> meetReadings(const StartList &startList,
                                        const MeasurementHistory &history,
                                        const std::vector<std::size_t> &rows)
{
    std::map<std::tuple<int, int, int>, MeasuredEntry> byPlace; // event id, heat id, lane
    std::map<std::pair<int, int>, std::optional<HeatPlace>> heats; // by the labels' numbers
    for (const std::size_t i : rows) {
        const HistoryRow &row = history.row(i);
        const MeasurementLabels &labels = history.labels(i);
        if (!row.shown || labels[LabelField::Note] == "extra")
            continue;
        const auto event = numberIn(labels[LabelField::Event]);
        const auto heatNumber = numberIn(labels[LabelField::Heat]);
        const auto lane = numberIn(labels[LabelField::Lane]);
        if (!event || !heatNumber || !lane)
            continue;
        auto found = heats.find({ *event, *heatNumber });
        if (found == heats.end())
            found = heats
                        .emplace(std::pair { *event, *heatNumber },
                                 heatNumbered(startList, *event, *heatNumber))
                        .first;
        if (!found->second)
            continue;
        const HeatPlace &place = *found->second;
        const MeetEntry *entry = startList.entryIn(place, *lane);
        if (!entry)
            continue;
        const std::optional<int> leg = labels[LabelField::Leg].empty()
            ? std::optional<int>(1)
            : numberIn(labels[LabelField::Leg]);
        const EntryReading reading { row.dMs, row.verdict };
        MeasuredEntry &measured = byPlace[{ entry->eventId, entry->heatId, entry->lane }];
        measured.eventId = entry->eventId;
        measured.heatId = entry->heatId;
        measured.lane = entry->lane;
        switch (row.kind()) {
        case MeasurementKind::StartReaction:
        case MeasurementKind::BackstrokeStart:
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
