// The thread a report source reads on, and the way to make it return.
#pragma once

#include <functional>
#include <thread>
#include <utility>

namespace kv {

// Runs one loop on a thread of its own. stop() calls `interrupt`, which must make the loop
// return soon wherever it waits, and then waits for the loop. A loop that already ended by
// itself (a device gone) counts as running until stop().
class InterruptibleThread final
{
public:
    explicit InterruptibleThread(std::function<void()> interrupt)
        : m_interrupt(std::move(interrupt))
    {
    }
    // Stops: declare it after everything the loop and the interrupt use.
    ~InterruptibleThread() { stop(); }
    InterruptibleThread(const InterruptibleThread &) = delete;
    InterruptibleThread &operator=(const InterruptibleThread &) = delete;

    bool isRunning() const { return m_thread.joinable(); }
    // Not while running.
    void start(std::function<void()> loop) { m_thread = std::thread(std::move(loop)); }
    // Safe to call more than once; not from the loop itself.
    void stop()
    {
        if (!m_thread.joinable())
            return;
        m_interrupt();
        m_thread.join();
    }

private:
    std::function<void()> m_interrupt;
    std::thread m_thread;
};

} // namespace kv
