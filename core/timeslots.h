// The eight time slots of a measurement and the burst rule that fills them.
#pragma once

#include "core/eventkind.h"

#include <array>
#include <cstdint>

namespace kv {

// A burst of events of one kind on one input that spans more than this is closed: the next
// event of that kind opens a new one.
inline constexpr std::int64_t BurstSpanMs = 1000;

// Clock times in seconds since local midnight, indexed by input number 1..2 (index 0 is
// unused). 0 means "no time".
struct TimeSlots
{
    std::array<double, 3> DownTime {};
    std::array<double, 3> UpTime {};
    std::array<double, 3> DownBurstStart {};
    std::array<double, 3> UpBurstStart {};

    void clear() { *this = TimeSlots {}; }
    // Applies the burst rule for one event of `kind` on `input` at clock time t: a new burst
    // opens when the slot is empty, when the burst before the event already spans more
    // than BurstSpanMs, or when the event comes more than DifferentialLimitMs after the
    // burst's opening event.
    void record(int input, EventKind kind, double t);
};

} // namespace kv
