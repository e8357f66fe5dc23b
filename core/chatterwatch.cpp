// Counting each input's changes over a sliding second.
#include "core/chatterwatch.h"

namespace kv {

namespace {

constexpr std::int64_t DayMs = 24LL * 3600 * 1000;

// Milliseconds since midnight: 01:02:03.004 gives ((1·60+2)·60+3)·1000+4 = 3,723,004.
std::int64_t millisecondsOfDay(const ClockReading &at)
{
    return ((static_cast<std::int64_t>(at.hour) * 60 + at.minute) * 60 + at.second) * 1000
        + at.millisecond;
}

} // namespace

std::optional<ChatterWarning> ChatterWatch::change(int input, const ClockReading &at)
{
    if (input != 1 && input != 2)
        return std::nullopt;
    InputWatch &watch = m_inputs[static_cast<std::size_t>(input - 1)];

    std::int64_t now = millisecondsOfDay(at) + watch.dayOffsetMs;
    // A stamp 12 hours or more before the last is taken as past midnight, and the offset grows by
    // a day for this and later stamps. A last stamp of 23:59:59.900 followed by 00:00:00.100
    // therefore gives 86,400,100.
    if (watch.lastMs && now <= *watch.lastMs - DayMs / 2) {
        watch.dayOffsetMs += DayMs;
        now += DayMs;
    }
    // A stamp from a clock set back a little must not empty the span or count twice.
    if (watch.lastMs && now < *watch.lastMs)
        now = *watch.lastMs;
    watch.lastMs = now;

    // Changes in the same millisecond share one entry, which bounds the deque's size.
    if (watch.changes.empty() || watch.changes.back().stamp != now)
        watch.changes.push_back({ now, 0 });
    ++watch.changes.back().changes;
    ++watch.changeCount;
    // The newest entry is stamped now, so this loop stops before it empties the deque.
    while (now - watch.changes.front().stamp > SpanMs) {
        watch.changeCount -= watch.changes.front().changes;
        watch.changes.pop_front();
    }

    const int changes = static_cast<int>(watch.changeCount);
    if (changes <= ChangeLimit)
        return std::nullopt;
    // Chatter is still counted, but warned of at most once per RepeatMs.
    if (watch.warnedMs && now - *watch.warnedMs < RepeatMs)
        return std::nullopt;
    watch.warnedMs = now;
    return ChatterWarning { input, changes };
}

// This also clears the day offsets and the last and warned stamps.
void ChatterWatch::reset() { m_inputs = {}; }

std::size_t ChatterWatch::keptEntries(int input) const
{
    if (input != 1 && input != 2)
        return 0;
    return m_inputs[static_cast<std::size_t>(input - 1)].changes.size();
}

} // namespace kv
