// What the readout shows for a differential: verdict, colours and text.
#pragma once

#include "core/eventkind.h"
#include "core/textformats.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kv {

enum class Verdict { Acceptable, Early };

// 0xRRGGBB
using Rgb = std::uint32_t;
inline constexpr Rgb LimeGreen = 0x00FF00;
inline constexpr Rgb Red = 0xFF0000;
inline constexpr Rgb Black = 0x000000;
inline constexpr Rgb White = 0xFFFFFF;

struct ReadoutDecision
{
    Verdict verdict;
    Rgb background; // readout window and TimeMain background
    Rgb textColor; // TimeMain font colour
    std::string text;
};

// None when |d| exceeds DifferentialLimit; otherwise verdict, colours and text. d is in
// seconds and is taken to the whole millisecond, the clock's resolution.
std::optional<ReadoutDecision> decideReadout(double d, InputType input1Type, InputType input2Type,
                                             const LocaleSeparators &separators);

} // namespace kv
