// Which two time slots form the differential for a pair of device kinds.
#pragma once

#include "core/eventkind.h"
#include "core/timeslots.h"

#include <optional>

namespace kv {

// Differentials larger than this in magnitude (seconds) are ignored.
inline constexpr double DifferentialLimit = 2.0;
// Acceptance threshold of the touchpad / starting block pair, in seconds.
inline constexpr double TakeoverTolerance = -0.039;

enum class SlotKind { DownBurstStart, UpTime };

struct SlotRef
{
    SlotKind kind;
    int input; // 1 or 2
    double valueIn(const TimeSlots &slots) const;
};

// d = first - second, when both slots hold a time.
struct PairRule
{
    SlotRef first;
    SlotRef second;
};

// The rule for (input 1 type, input 2 type); none for a type outside 0..3.
std::optional<PairRule> PairRules(InputType input1Type, InputType input2Type);

// The differential of the configured pair, when its rule exists and both slots are set.
std::optional<double> evaluatePair(InputType input1Type, InputType input2Type,
                                   const TimeSlots &slots);

// True for (Starting Block, Touchpad) and (Touchpad, Starting Block).
bool isTolerancePair(InputType input1Type, InputType input2Type);

} // namespace kv
