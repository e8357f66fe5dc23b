// The burst rule that keeps the latest and the burst-opening time per input and kind.
#include "core/timeslots.h"

namespace kv {

namespace {

void applyBurstRule(double &latest, double &burstStart, double t)
{
    // The span is that of the burst as it stood before this event: the new event's own
    // distance from the burst start does not matter.
    if (latest - burstStart > BurstSpan || latest == 0.0)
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
