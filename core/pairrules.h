// Which two time slots form the differential for a pair of device kinds.
#pragma once

#include "core/eventkind.h"
#include "core/timeslots.h"

#include <cstdint>
#include <optional>

namespace kv {

// Differentials larger than this in magnitude are ignored.
inline constexpr std::int64_t DifferentialLimitMs = 2000;
inline constexpr double DifferentialLimit = DifferentialLimitMs / 1000.0; // seconds
// Acceptance threshold of the touchpad / starting block pair.
inline constexpr std::int64_t TakeoverToleranceMs = -39;
inline constexpr double TakeoverTolerance = TakeoverToleranceMs / 1000.0; // seconds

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

// d = first - second in seconds, taken between the whole milliseconds of the two clock
// times, so that the same milliseconds between two edges give the same d at any time of
// day.
double differentialOf(double first, double second);

// The differential of the configured pair, when its rule exists and both slots are set.
std::optional<double> evaluatePair(InputType input1Type, InputType input2Type,
                                   const TimeSlots &slots);

// True for (Starting Block, Touchpad) and (Touchpad, Starting Block).
bool isTolerancePair(InputType input1Type, InputType input2Type);

} // namespace kv
