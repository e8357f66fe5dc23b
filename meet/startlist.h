// A meet's start list as the meet's program gives it: sessions, events and heats, and who
// swims in which heat and lane, a relay's swimmers in their order. Read from a Lenex file,
// never changed by this program.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kv {

struct MeetAthlete
{
    int athleteId = 0;
    QString firstName;
    QString lastName;
    QString gender;
    QString birthDate;
    QString club; // the club's name
    QString clubCode;

    QString fullName() const { return firstName + QLatin1Char(' ') + lastName; }
};

// One swimmer of a relay, by the order they swim in (1 .. the event's relay count).
struct RelaySwimmer
{
    int position = 0;
    int athleteId = 0;
};

// One entry seeded into a heat and a lane: an athlete, or a relay team with its order.
struct MeetEntry
{
    int eventId = 0;
    int heatId = 0;
    int lane = 0;
    int athleteId = 0; // an individual entry; 0 for a relay
    // A relay entry: the team's name as the meet gives it, its club, and the swimmers given,
    // in order (fewer than the relay count when the meet has not named them all).
    QString relayName;
    QString club;
    QString clubCode;
    int relayNumber = 0;
    std::vector<RelaySwimmer> swimmers;

    bool isRelay() const { return athleteId == 0; }
};

// A result as a Lenex file gives it back (this program writes them, and reads them to check).
struct MeetResult
{
    int resultId = 0;
    int eventId = 0;
    int heatId = 0;
    int lane = 0;
    int athleteId = 0; // an athlete's result; 0 for a relay's
    QString swimTime;
    std::optional<int> reaction; // hundredths of a second, signed
    // A relay's swimmers by position, with each one's takeover in hundredths where given.
    std::vector<std::pair<int, std::optional<int>>> takeovers;
};

struct MeetHeat
{
    int heatId = 0;
    int number = 0;
    std::vector<std::size_t> entries; // indexes into StartList::entries, by lane
};

struct MeetEvent
{
    int eventId = 0;
    int number = 0;
    int distance = 0;
    int relayCount = 1; // 1: an individual event
    QString stroke; // FREE, BACK, BREAST, FLY, MEDLEY, ...
    QString gender;
    QString round;
    std::vector<MeetHeat> heats; // in the order of their numbers

    bool isRelay() const { return relayCount > 1; }
    bool isBackstroke() const { return stroke == QLatin1String("BACK"); }
};

struct MeetSession
{
    int number = 0;
    QString date;
    std::vector<MeetEvent> events;
};

// Where a heat is: its session, event and heat indexes.
struct HeatPlace
{
    std::size_t session = 0;
    std::size_t event = 0;
    std::size_t heat = 0;
};

class StartList final
{
public:
    QString meetName;
    QString city;
    std::vector<MeetSession> sessions;
    std::vector<MeetAthlete> athletes;
    std::vector<MeetEntry> entries;
    std::vector<MeetResult> results;

    // Builds the lookups once the lists above are complete.
    void index();

    const MeetAthlete *athlete(int athleteId) const;
    const MeetEvent *event(int eventId) const;
    std::optional<HeatPlace> heatPlace(int heatId) const;
    // The heat as officials name it: by the event's number and the heat's.
    std::optional<HeatPlace> heatNumbered(int eventNumber, int heatNumber) const;
    const MeetHeat &heat(const HeatPlace &place) const
    {
        return sessions[place.session].events[place.event].heats[place.heat];
    }
    const MeetEvent &eventOf(const HeatPlace &place) const
    {
        return sessions[place.session].events[place.event];
    }
    // The entry of a heat in a lane, or none.
    const MeetEntry *entryIn(const HeatPlace &place, int lane) const;
    // Every heat in the meet's order: sessions, their events, the events' heats.
    std::vector<HeatPlace> heatsInOrder() const;
    std::size_t heatCount() const;

private:
    std::unordered_map<int, std::size_t> m_athletes;
    std::unordered_map<int, std::pair<std::size_t, std::size_t>> m_events;
    std::unordered_map<int, HeatPlace> m_heats;
    std::unordered_map<std::int64_t, HeatPlace> m_heatsByNumber;
};

} // namespace kv
