// The report ring between the library's threads and the window thread.
#include "device/reporthandoff.h"

#include <algorithm>

namespace kv {

// A capacity of 0 is raised to 1, so the modulo by m_ring.size() in put() and take() never divides
// by zero.
ReportHandoff::ReportHandoff(std::size_t capacity)
    : m_ring(std::max<std::size_t>(1, capacity))
{
}

bool ReportHandoff::put(const StampedReport &report, bool &wakeTaker)
{
    wakeTaker = false;
    std::unique_lock lock(m_mutex);
    // The count rises before the wait, so closeIfEmpty() sees a blocked producer and refuses to
    // close under it.
    ++m_waitingForRoom;
    m_roomFreed.wait(lock, [this] { return m_closed || m_count < m_ring.size(); });
    --m_waitingForRoom;
    if (m_closed) {
        ++m_notDelivered;
        return false;
    }
    // This is the slot after the newest report. With capacity 4, m_first 3 and m_count 2 it is (3
    // + 2) % 4 = 1.
    m_ring[(m_first + m_count) % m_ring.size()] = report;
    ++m_count;
    if (!m_takerAwake) {
        m_takerAwake = true;
        wakeTaker = true;
    }
    return true;
}

bool ReportHandoff::take(std::vector<StampedReport> &batch, std::size_t most)
{
    batch.clear();
    bool more = false;
    {
        const std::lock_guard lock(m_mutex);
        const std::size_t taken = std::min(most, m_count);
        for (std::size_t i = 0; i < taken; ++i)
            batch.push_back(m_ring[(m_first + i) % m_ring.size()]);
        m_first = (m_first + taken) % m_ring.size();
        m_count -= taken;
        // While reports remain, m_takerAwake stays true, so later puts do not ask for another
        // wake-up. The taker, told more is true, returns by itself.
        m_takerAwake = m_count > 0;
        more = m_takerAwake;
    }
    // The notify happens after the lock is released, so woken producers do not block straight away
    // on m_mutex.
    m_roomFreed.notify_all();
    return more;
}

void ReportHandoff::close()
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_closed) {
            m_closed = true;
            // Reports still in the ring count as undelivered. A second close() adds nothing.
            m_notDelivered += m_count;
            m_count = 0;
        }
    }
    m_roomFreed.notify_all();
}

bool ReportHandoff::closeIfEmpty()
{
    {
        const std::lock_guard lock(m_mutex);
        // When the ring is busy, this reports the current closed state and leaves it unchanged.
        if (m_count > 0 || m_waitingForRoom > 0)
            return m_closed;
        m_closed = true;
    }
    m_roomFreed.notify_all();
    return true;
}

std::size_t ReportHandoff::sourcesWaitingForRoom() const
{
    const std::lock_guard lock(m_mutex);
    return m_waitingForRoom;
}

std::uint64_t ReportHandoff::notDelivered() const
{
    const std::lock_guard lock(m_mutex);
    return m_notDelivered;
}

} // namespace kv
