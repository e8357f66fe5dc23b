// The verdict and text of a differential.
#include "core/readoutdecision.h"

#include "core/pairrules.h"
#include "core/wallclock.h"

#include <cmath>

namespace kv {

std::optional<ReadoutDecision> decideReadout(double d, InputType input1Type, InputType input2Type,
                                             const LocaleSeparators &separators)
{
    // Written as "not within" so that a NaN is dropped like an oversized value instead of
    // being shown as a time; the margin only keeps the rounding below in range.
    if (!(std::fabs(d) <= DifferentialLimit + 1.0))
        return std::nullopt;
    // The clock has whole milliseconds: the verdict and the text are decided on those, so
    // that the same milliseconds between two edges read the same at any time of day.
    const std::int64_t ms = wholeMilliseconds(d);
    if (ms > DifferentialLimitMs || ms < -DifferentialLimitMs)
        return std::nullopt;

    const bool tolerancePair = isTolerancePair(input1Type, input2Type);
    const std::int64_t thresholdMs = tolerancePair ? TakeoverToleranceMs : 0;
    const std::int64_t magnitudeMs = ms < 0 ? -ms : ms;

    ReadoutDecision decision;
    if (ms >= thresholdMs) {
        decision.verdict = Verdict::Acceptable;
        if (tolerancePair && ms < 0) {
            // Truncated, not rounded: a takeover 39 ms early shows "-.03". The full stop is
            // literal whatever the locale.
            decision.text = "-.0" + std::to_string(magnitudeMs / 10);
        } else {
            decision.text = formatHundredths(magnitudeMs, separators);
        }
    } else {
        decision.verdict = Verdict::Early;
        decision.text = formatHundredths(magnitudeMs, separators);
    }
    return decision;
}

} // namespace kv
