// Keeps every link status a source hands over, on whatever thread, so a test can wait for
// the one it expects.
#pragma once

#include "core/linkstatus.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace kv::test {

class StatusRecorder final
{
public:
    std::function<void(const kv::LinkStatus &)> sink()
    {
        return [this](const kv::LinkStatus &status) {
            const std::lock_guard lock(m_mutex);
            m_statuses.push_back(status);
            m_changed.notify_all();
        };
    }

    // Waits until the latest status satisfies done (at most 10 s); true if it did.
    bool waitForLatest(const std::function<bool(const kv::LinkStatus &)> &done)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return !m_statuses.empty() && done(m_statuses.back()); });
    }
    bool waitForState(kv::LinkStatus::State state)
    {
        return waitForLatest(
            [state](const kv::LinkStatus &status) { return status.state == state; });
    }

    std::vector<kv::LinkStatus> statuses()
    {
        const std::lock_guard lock(m_mutex);
        return m_statuses;
    }
    kv::LinkStatus latest()
    {
        const std::lock_guard lock(m_mutex);
        return m_statuses.empty() ? kv::LinkStatus {} : m_statuses.back();
    }
    // The states in order, repeats of the same state folded into one.
    std::vector<kv::LinkStatus::State> states()
    {
        const std::lock_guard lock(m_mutex);
        std::vector<kv::LinkStatus::State> states;
        for (const kv::LinkStatus &status : m_statuses) {
            if (states.empty() || states.back() != status.state)
                states.push_back(status.state);
        }
        return states;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<kv::LinkStatus> m_statuses;
};

} // namespace kv::test
