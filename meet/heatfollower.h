// Following the meet for one lane: which heat is on, what each measurement of the lane is
// (whose start, whose takeover) and when the heat is done.
#pragma once

#include "meet/startlist.h"
#include "storage/measurementhistory.h"
#include "storage/measurementlabels.h"

#include <array>
#include <optional>
#include <vector>

namespace kv {

// The labels the start list gives a measurement, and whether it was one the heat expected.
struct MeetLabels
{
    MeasurementLabels labels;
    bool expected = true; // false: "extra", beyond what the heat expects of the lane
};

class HeatFollower final
{
public:
    // Follows `lane` through the meet's heats in order, from the first. The start list must
    // outlive the follower.
    HeatFollower(const StartList &startList, int lane);

    int lane() const { return m_lane; }
    void setLane(int lane);
    // The heat on, or none when the meet has no heats.
    std::optional<HeatPlace> heat() const;
    // Goes to a heat of the meet (its counts start again); false when it is not one.
    bool setHeat(const HeatPlace &place);
    bool nextHeat();
    bool previousHeat();
    // Whether the heat moves on by itself once the lane's expected measurements are in.
    void setAdvancesByItself(bool advances) { m_advances = advances; }
    bool advancesByItself() const { return m_advances; }

    // The lane's entry in the heat on, or none (an empty lane).
    const MeetEntry *entry() const;
    // How many measurements of this kind the heat expects of the lane: a start reaction for
    // the first swimmer (a backstroke start in a backstroke event), and a takeover for each
    // swimmer of a relay after the first.
    int expected(MeasurementKind kind) const;
    int taken(MeasurementKind kind) const;

    // The labels of a measurement of this kind that has just come, counted. Once the heat
    // has all it expects of each kind the lane has measured in it (a controller measures the
    // one kind its device pair gives), the next heat is on, when it advances by itself.
    MeetLabels take(MeasurementKind kind);

private:
    static std::size_t countIndex(MeasurementKind kind) { return static_cast<std::size_t>(kind); }
    void restartCounts() { m_taken = {}; }
    bool heatIsDone() const;

    const StartList &m_startList;
    std::vector<HeatPlace> m_heats;
    std::size_t m_heat = 0;
    int m_lane = 0;
    bool m_advances = true;
    std::array<int, 4> m_taken {}; // by MeasurementKind
};

} // namespace kv
