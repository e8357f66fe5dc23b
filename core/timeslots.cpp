// The burst rule that keeps the latest and the burst-opening time per input and kind.
#include "core/timeslots.h"

#include "core/pairrules.h"
#include "core/wallclock.h"

namespace kv {

namespace {

void applyBurstRule(double &latest, double &burstStart, double t)
{
    // Spans are taken in whole milliseconds, like differentials, so that a burst of
    // exactly one second is never "more" at some times of day.
    const std::int64_t start = wholeMilliseconds(burstStart);
    // The span is that of the burst as it stood before this event: the new event's own
    // distance from the burst start does not matter for it. But an event more than the
    // differential limit after the burst's opening event opens a new burst: a burst that
    // old can only give an ignored differential, and keeping it would make a stray touch
    // swallow the next takeover.
    if (latest == 0.0 || wholeMilliseconds(latest) - start > BurstSpanMs
        || wholeMilliseconds(t) - start > DifferentialLimitMs)
        burstStart = t;
    latest = t;
}

} // namespace

void TimeSlots::record(int input, EventKind kind, double t)
{
    // Only inputs 1 and 2 have slots; any other number must not write past the arrays.
    if (input < 1 || input > 2)
        return;
    const auto i = static_cast<std::size_t>(input);
    switch (kind) {
    case EventKind::Down:
        applyBurstRule(DownTime[i], DownBurstStart[i], t);
        break;
    case EventKind::Up:
        applyBurstRule(UpTime[i], UpBurstStart[i], t);
        break;
    }
}

} // namespace kv
