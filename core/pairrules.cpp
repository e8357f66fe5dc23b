// The sixteen pair rules as one table indexed by the two input types.
#include "core/pairrules.h"

#include "core/wallclock.h"

#include <array>

namespace kv {

// An input outside 1..2 reads as 0, the same as an empty slot, so evaluatePair gives no
// differential for it.
double SlotRef::valueIn(const TimeSlots &slots) const
{
    if (input < 1 || input > 2)
        return 0.0;
    const auto i = static_cast<std::size_t>(input);
    // The slot arrays are indexed by input number directly, so index 0 is never read.
    return kind == SlotKind::DownBurstStart ? slots.DownBurstStart[i] : slots.UpTime[i];
}

namespace {

// A press reads the opening of the down burst and a release the latest up time.
constexpr SlotRef press(int input) { return { SlotKind::DownBurstStart, input }; }
constexpr SlotRef release(int input) { return { SlotKind::UpTime, input }; }

// Rows by input 1 type, columns by input 2 type: Touchpad, Starting Block, Start System,
// Push Button.
constexpr std::array<std::array<PairRule, 4>, 4> Rules { {
    { {
        { press(2), press(1) },
        { release(2), press(1) },
        { release(1), press(2) },
        { press(2), press(1) },
    } },
    { {
        { release(1), press(2) },
        { release(1), release(2) },
        { release(1), press(2) },
        { release(1), press(2) },
    } },
    { {
        { release(2), press(1) },
        { release(2), press(1) },
        { press(2), press(1) },
        { release(2), press(1) },
    } },
    { {
        { press(2), press(1) },
        { release(2), press(1) },
        { release(1), press(2) },
        { press(2), press(1) },
    } },
} };

// Only types that index the 4 by 4 table pass.
constexpr bool isKnownType(InputType type) { return type >= 0 && type <= 3; }

} // namespace

std::optional<PairRule> PairRules(InputType input1Type, InputType input2Type)
{
    if (!isKnownType(input1Type) || !isKnownType(input2Type))
        return std::nullopt;
    // Row by input1Type, column by input2Type: for types 1 and 0, row 1 column 0 gives d =
    // UpTime[1] - DownBurstStart[2].
    return Rules[static_cast<std::size_t>(input1Type)][static_cast<std::size_t>(input2Type)];
}

std::optional<double> evaluatePair(InputType input1Type, InputType input2Type,
                                   const TimeSlots &slots)
{
    const auto rule = PairRules(input1Type, input2Type);
    if (!rule)
        return std::nullopt;
    const double first = rule->first.valueIn(slots);
    const double second = rule->second.valueIn(slots);
    // A 0 marks an empty slot, so no differential exists until both edges of the rule have been
    // recorded.
    if (first == 0.0 || second == 0.0)
        return std::nullopt;
    return differentialOf(first, second);
}

double differentialOf(double first, double second)
{
    // Subtracts whole milliseconds before converting back to seconds: 1500 ms minus 1460 ms gives
    // 0.04.
    return static_cast<double>(wholeMilliseconds(first) - wholeMilliseconds(second)) / 1000.0;
}

bool isTolerancePair(InputType input1Type, InputType input2Type)
{
    // Both orders count, so either input may hold the starting block and still get
    // TakeoverTolerance.
    return (input1Type == InputKind::StartingBlock && input2Type == InputKind::Touchpad)
        || (input1Type == InputKind::Touchpad && input2Type == InputKind::StartingBlock);
}

} // namespace kv
