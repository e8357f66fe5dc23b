/*
 * Builds and queries the start list's lookup tables: index() maps athlete ids, event ids, heat ids
 * and event-and-heat numbers to positions in the public vectors, and the lookups turn those
 * positions back into references or pointers. index() must run after the vectors are filled and
 * again after any change to them, since the tables hold positions and returned pointers point into
 * the vectors.
 */
#include "meet/startlist.h"

namespace kv {

namespace {

std::int64_t numbersKey(int eventNumber, int heatNumber)
{
    // Event number in the high 32 bits, heat number in the low: event 3 and heat 2 give 3 × 2³² +
    // 2 = 12884901890.
    return static_cast<std::int64_t>(eventNumber) * (std::int64_t { 1 } << 32) + heatNumber;
}

} // namespace

void StartList::index()
{
    // Clearing first lets index() be called again without stale lookups.
    m_athletes.clear();
    m_events.clear();
    m_heats.clear();
    m_heatsByNumber.clear();
    for (std::size_t a = 0; a < athletes.size(); ++a)
        m_athletes.emplace(athletes[a].athleteId, a);
    for (std::size_t s = 0; s < sessions.size(); ++s) {
        for (std::size_t e = 0; e < sessions[s].events.size(); ++e) {
            m_events.emplace(sessions[s].events[e].eventId, std::pair { s, e });
            const std::vector<MeetHeat> &heats = sessions[s].events[e].heats;
            for (std::size_t h = 0; h < heats.size(); ++h) {
                m_heats.emplace(heats[h].heatId, HeatPlace { s, e, h });
                m_heatsByNumber.emplace(numbersKey(sessions[s].events[e].number, heats[h].number),
                                        HeatPlace { s, e, h });
            }
        }
    }
}

std::optional<HeatPlace> StartList::heatNumbered(int eventNumber, int heatNumber) const
{
    const auto found = m_heatsByNumber.find(numbersKey(eventNumber, heatNumber));
    if (found == m_heatsByNumber.end())
        return std::nullopt;
    return found->second;
}

const MeetAthlete *StartList::athlete(int athleteId) const
{
    const auto found = m_athletes.find(athleteId);
    return found == m_athletes.end() ? nullptr : &athletes[found->second];
}

const MeetEvent *StartList::event(int eventId) const
{
    const auto found = m_events.find(eventId);
    return found == m_events.end() ? nullptr
                                   : &sessions[found->second.first].events[found->second.second];
}

std::optional<HeatPlace> StartList::heatPlace(int heatId) const
{
    const auto found = m_heats.find(heatId);
    if (found == m_heats.end())
        return std::nullopt;
    return found->second;
}

const MeetEntry *StartList::entryIn(const HeatPlace &place, int lane) const
{
    // A linear scan of the heat's entry indexes; the first entry in that lane wins.
    for (const std::size_t entry : heat(place).entries) {
        if (entries[entry].lane == lane)
            return &entries[entry];
    }
    return nullptr;
}

std::vector<HeatPlace> StartList::heatsInOrder() const
{
    std::vector<HeatPlace> places;
    for (std::size_t s = 0; s < sessions.size(); ++s) {
        for (std::size_t e = 0; e < sessions[s].events.size(); ++e) {
            for (std::size_t h = 0; h < sessions[s].events[e].heats.size(); ++h)
                places.push_back({ s, e, h });
        }
    }
    return places;
}

// Counts distinct heat ids, so heats that share an id count once.
std::size_t StartList::heatCount() const { return m_heats.size(); }

} // namespace kv
