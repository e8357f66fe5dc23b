// ChatterWatch: tells a bouncing contact or a bad cable from a person by how often an input
// changes.
#pragma once

#include "core/wallclock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace kv {

// An input changed more than ChatterWatch::ChangeLimit times within ChatterWatch::SpanMs.
struct ChatterWarning
{
    int input = 0; // 1 or 2
    int changes = 0; // changes within the span that ends with this change
    friend bool operator==(const ChatterWarning &, const ChatterWarning &) = default;
};

// Counts each input's changes by their stamps. No person presses a pad or leaves a block
// that often; a contact that bounces, or a cable that breaks contact, does.
class ChatterWatch final
{
public:
    // More changes than this within SpanMs is chatter.
    static constexpr int ChangeLimit = 20;
    // The span, in milliseconds, inclusive: changes at 0 and 1000 ms lie within one span.
    static constexpr std::int64_t SpanMs = 1000;
    // An input that keeps chattering is warned about again after this many milliseconds at
    // the earliest, so the warnings do not flood the window and the journal.
    static constexpr std::int64_t RepeatMs = 1000;

    // One change (Down or Up) of `input` (1 or 2; others are ignored), stamped `at`. Stamps
    // are expected in order; one slightly earlier than the last counts as simultaneous,
    // and one far earlier (12 hours or more) as the next day after midnight. Returns the
    // warning when this change makes the input chatter and none was given within RepeatMs.
    std::optional<ChatterWarning> change(int input, const ClockReading &at);

    // Forgets every change, e.g. when the source was reopened.
    void reset();

    // What is kept of `input`'s span; for diagnostics and tests.
    std::size_t keptEntries(int input) const;

private:
    struct Millisecond
    {
        std::int64_t stamp = 0;
        std::int64_t changes = 0;
    };
    struct InputWatch
    {
        // The changes within SpanMs of the newest, oldest first: one entry per millisecond
        // with the changes stamped in it, so a flood keeps at most SpanMs + 1 entries.
        std::deque<Millisecond> changes;
        std::int64_t changeCount = 0; // the changes of those entries together
        std::int64_t dayOffsetMs = 0; // whole days passed since the first change
        std::optional<std::int64_t> lastMs; // newest stamp, continuous across midnight
        std::optional<std::int64_t> warnedMs; // when the last warning was given
    };
    std::array<InputWatch, 2> m_inputs;
};

} // namespace kv
