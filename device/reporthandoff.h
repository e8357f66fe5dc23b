// The fixed ring that carries stamped reports from the library's threads to the window
// thread, so a flood of reports costs a bounded amount of memory and one wake-up per
// batch instead of one message each.
#pragma once

#include "core/wallclock.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kv {

struct StampedReport
{
    std::int32_t input2State = 0;
    std::int32_t unused = 0;
    std::int32_t input1State = 0;
    ClockReading stamp;
    // The states read when the device was opened or reopened: a starting point, not a
    // change (the stamp is not used then).
    bool startingState = false;
};

class ReportHandoff final
{
public:
    // capacity: reports held at most; at least 1.
    explicit ReportHandoff(std::size_t capacity);

    // Any thread but the taker's. Waits while the ring is full, so a flood slows its
    // source down instead of losing reports. True when the taker must be woken: the
    // report is the first since the taker last found the ring empty. False, and the
    // report is dropped, once the hand-off is closed.
    bool put(const StampedReport &report, bool &wakeTaker);

    // The taker's thread. Moves up to `most` of the oldest reports into `batch` (which it
    // clears first) and frees their room. Returns true when more wait, so the taker must
    // come back without being woken; false means the next put() wakes it.
    bool take(std::vector<StampedReport> &batch, std::size_t most);

    // Refuses every later put() and releases the ones waiting for room; the reports still in
    // the ring are given up. Both are counted by notDelivered().
    void close();

    // The taker's thread. Closes the hand-off as close() does, but only when no report is in
    // the ring and no put() waits for room; true when it did (or it was closed already).
    bool closeIfEmpty();

    // put() calls waiting for room now.
    std::size_t sourcesWaitingForRoom() const;

    // Reports given up by close() and refused after it: read from a source, never taken.
    std::uint64_t notDelivered() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_roomFreed;
    std::vector<StampedReport> m_ring;
    std::size_t m_first = 0; // index of the oldest report
    std::size_t m_count = 0;
    std::size_t m_waitingForRoom = 0; // put() calls holding a report until room is freed
    std::uint64_t m_notDelivered = 0;
    bool m_takerAwake = false; // a wake-up is on its way or the taker is taking
    bool m_closed = false;
};

} // namespace kv
