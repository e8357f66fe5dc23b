/*
 * Follows one lane through the start list's heats in the order heatsInOrder() gives, keeping an
 * index into that copied list and a count per measurement kind for the heat on. Any move to
 * another heat or lane (setLane, setHeat, nextHeat, previousHeat) clears the counts. take() labels
 * each incoming measurement with event, heat, lane, leg and athlete from the start list. It marks
 * a measurement extra once its kind's count passes what the heat expects, and, when the follower
 * advances by itself, moves on as soon as heatIsDone finds no kind partly taken.
 */
#include "meet/heatfollower.h"

namespace kv {

HeatFollower::HeatFollower(const StartList &startList, int lane)
    : m_startList(startList)
    , m_heats(startList.heatsInOrder())
    , m_lane(lane)
{
}

void HeatFollower::setLane(int lane)
{
    m_lane = lane;
    restartCounts();
}

std::optional<HeatPlace> HeatFollower::heat() const
{
    if (m_heats.empty())
        return std::nullopt;
    // m_heat stays below m_heats.size() while the list is non-empty: it starts at 0, and setHeat,
    // nextHeat and previousHeat only ever set it within bounds.
    return m_heats[m_heat];
}

bool HeatFollower::setHeat(const HeatPlace &place)
{
    for (std::size_t i = 0; i < m_heats.size(); ++i) {
        const HeatPlace &h = m_heats[i];
        // Places are compared by their three indexes; the first match in order wins.
        if (h.session == place.session && h.event == place.event && h.heat == place.heat) {
            m_heat = i;
            restartCounts();
            return true;
        }
    }
    return false;
}

bool HeatFollower::nextHeat()
{
    // With no heats, 0 + 1 >= 0 holds, so this returns false as well.
    if (m_heat + 1 >= m_heats.size())
        return false;
    ++m_heat;
    restartCounts();
    return true;
}

bool HeatFollower::previousHeat()
{
    if (m_heat == 0 || m_heats.empty())
        return false;
    --m_heat;
    restartCounts();
    return true;
}

const MeetEntry *HeatFollower::entry() const
{
    const std::optional<HeatPlace> place = heat();
    return place ? m_startList.entryIn(*place, m_lane) : nullptr;
}

int HeatFollower::expected(MeasurementKind kind) const
{
    const std::optional<HeatPlace> place = heat();
    // An empty lane expects nothing of any kind, so heatIsDone never waits on it.
    if (!place || !entry())
        return 0;
    const MeetEvent &event = m_startList.eventOf(*place);
    switch (kind) {
    case MeasurementKind::StartReaction:
        return event.isBackstroke() ? 0 : 1;
    case MeasurementKind::BackstrokeStart:
        return event.isBackstroke() ? 1 : 0;
    case MeasurementKind::RelayTakeover:
        // A Lenex list keeps relayCount at 1 or more, so an individual event expects 0 takeovers
        // and a four-swimmer relay expects 3.
        return event.relayCount - 1;
    case MeasurementKind::Other:
        break;
    }
    return 0;
}

int HeatFollower::taken(MeasurementKind kind) const { return m_taken[countIndex(kind)]; }

bool HeatFollower::heatIsDone() const
{
    for (const MeasurementKind kind :
         { MeasurementKind::RelayTakeover, MeasurementKind::StartReaction,
           MeasurementKind::BackstrokeStart, MeasurementKind::Other }) {
        // A kind with nothing taken does not hold the heat back; only a kind that was started and
        // not finished does. Example: a 4×100 relay with 2 of 3 takeovers taken is not done; with
        // 3 it is, even though no start reaction came.
        if (taken(kind) > 0 && taken(kind) < expected(kind))
            return false;
    }
    return true;
}

MeetLabels HeatFollower::take(MeasurementKind kind)
{
    MeetLabels result;
    const std::optional<HeatPlace> place = heat();
    // Without heats the measurement carries no labels and counts as extra.
    if (!place)
        return { {}, false };
    const MeetEvent &event = m_startList.eventOf(*place);
    MeasurementLabels &labels = result.labels;
    labels[LabelField::Event] = std::to_string(event.number);
    labels[LabelField::Heat] = std::to_string(m_startList.heat(*place).number);
    labels[LabelField::Lane] = std::to_string(m_lane);

    const int expectedCount = expected(kind);
    int &count = m_taken[countIndex(kind)];
    ++count;
    // Example: a second StartReaction in an individual event makes count 2, which is more than the
    // expected 1. It is labelled "extra" with no leg or athlete, and the heat does not advance on
    // it.
    result.expected = count <= expectedCount;
    if (!result.expected) {
        labels[LabelField::Note] = "extra";
        return result;
    }
    // The start is the first swimmer's; the n-th takeover is the (n+1)-th swimmer's, who
    // goes out as the one before touches.
    const int leg = kind == MeasurementKind::RelayTakeover ? count + 1 : 1;
    labels[LabelField::Leg] = std::to_string(leg);
    // This is never null here, because result.expected needs count >= 1 to be at most
    // expectedCount, and expected() is 0 for an empty lane.
    const MeetEntry *lane = entry();
    int athleteId = lane->athleteId;
    if (lane->isRelay()) {
        // The leg's swimmer is found by relay position; a leg that no swimmer holds keeps
        // athleteId 0 for the lookup below.
        athleteId = 0;
        for (const RelaySwimmer &swimmer : lane->swimmers) {
            if (swimmer.position == leg)
                athleteId = swimmer.athleteId;
        }
    }
    if (const MeetAthlete *athlete = m_startList.athlete(athleteId))
        labels[LabelField::Athlete] = athlete->fullName().toStdString();
    // nextHeat clears the counts, so the next measurement counts toward the new heat; at the last
    // heat it returns false and the follower stays there.
    if (m_advances && heatIsDone())
        nextHeat();
    return result;
}

} // namespace kv
