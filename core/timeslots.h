// The eight time slots of a measurement and the burst rule that fills them.
#pragma once

#include "core/eventkind.h"

#include <array>

namespace kv {

// A burst of events of one kind on one input spans at most this long (seconds).
inline constexpr double BurstSpan = 1.0;

// Clock times in seconds since local midnight, indexed by input number 1..2 (index 0 is
// unused). 0 means "no time".
struct TimeSlots
{
    std::array<double, 3> DownTime {};
    std::array<double, 3> UpTime {};
    std::array<double, 3> DownBurstStart {};
    std::array<double, 3> UpBurstStart {};

    void clear() { *this = TimeSlots {}; }
    // Applies the burst rule for one event of `kind` on `input` at clock time t.
    void record(int input, EventKind kind, double t);
};

} // namespace kv
