// What the readout shows for a differential: verdict and text. The windows choose the
// verdict's colours.
#pragma once

#include "core/eventkind.h"
#include "core/textformats.h"

#include <optional>
#include <string>

namespace kv {

enum class Verdict { Acceptable, Early };

struct ReadoutDecision
{
    Verdict verdict;
    std::string text;
};

// None when |d| exceeds DifferentialLimit; otherwise verdict and text. d is in
// seconds and is taken to the whole millisecond, the clock's resolution.
std::optional<ReadoutDecision> decideReadout(double d, InputType input1Type, InputType input2Type,
                                             const LocaleSeparators &separators);

} // namespace kv
