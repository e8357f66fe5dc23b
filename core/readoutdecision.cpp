// The verdict, colours and text of a differential.
#include "core/readoutdecision.h"

#include "core/pairrules.h"

#include <cmath>

namespace kv {

std::optional<ReadoutDecision> decideReadout(double d, InputType input1Type, InputType input2Type,
                                             const LocaleSeparators &separators)
{
    // Written as "not within" so that a NaN is dropped like an oversized value instead of
    // being shown as a time.
    if (!(std::fabs(d) <= DifferentialLimit))
        return std::nullopt;

    const bool tolerancePair = isTolerancePair(input1Type, input2Type);
    const double threshold = tolerancePair ? TakeoverTolerance : 0.0;

    ReadoutDecision decision;
    if (d >= threshold) {
        decision.verdict = Verdict::Acceptable;
        decision.background = LimeGreen;
        decision.textColor = Black;
        if (tolerancePair && d < 0.0) {
            // Truncated, not rounded: a takeover 0.0199 s early shows "-.01". The full stop
            // is literal whatever the locale.
            const double hundredths = std::trunc(std::fabs(d) * 100.0);
            decision.text = "-.0" + std::to_string(static_cast<long long>(hundredths));
        } else {
            decision.text = formatHundredths(std::fabs(d), separators);
        }
    } else {
        decision.verdict = Verdict::Early;
        decision.background = Red;
        decision.textColor = White;
        decision.text = formatHundredths(std::fabs(d), separators);
    }
    return decision;
}

} // namespace kv
