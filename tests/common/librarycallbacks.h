// The event, timed event, starting-state, logger and status callbacks a test registers
// with libkv330 through its C interface: they keep every call, and the test waits for what
// it expects.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kv::test::library {

// The event callback's three arguments: input 2's state, unused, input 1's state.
using Event = std::array<std::int32_t, 3>;

// The status callback's arguments.
struct Status
{
    std::int32_t source = -1;
    std::string place;
    std::int32_t state = -1;
    std::int32_t clients = -1;
    std::string detail;
    std::int32_t inputKnown = -1;
};

inline std::mutex mutex;
inline std::condition_variable changed;
inline std::vector<Event> events; // guarded by mutex
inline std::vector<Event> timedEvents; // guarded by mutex
inline std::vector<timespec> stamps; // of timedEvents, guarded by mutex
inline std::vector<std::pair<std::int32_t, std::string>> logs; // guarded by mutex
inline std::vector<Event> startingStates; // guarded by mutex
inline std::vector<Status> statuses; // guarded by mutex

inline void recordEvent(std::int32_t a, std::int32_t b, std::int32_t c)
{
    const std::lock_guard lock(mutex);
    events.push_back({ a, b, c });
    changed.notify_all();
}

inline void recordTimedEvent(std::int32_t a, std::int32_t b, std::int32_t c, const timespec *stamp)
{
    const std::lock_guard lock(mutex);
    timedEvents.push_back({ a, b, c });
    stamps.push_back(stamp ? *stamp : timespec {});
    changed.notify_all();
}

inline void recordStartingState(std::int32_t a, std::int32_t b, std::int32_t c, const timespec *)
{
    const std::lock_guard lock(mutex);
    startingStates.push_back({ a, b, c });
    changed.notify_all();
}

inline void recordStatus(std::int32_t source, const char *place, std::int32_t state,
                         std::int32_t clients, const char *detail, std::int32_t inputKnown)
{
    const std::lock_guard lock(mutex);
    statuses.push_back({ source, place, state, clients, detail, inputKnown });
    changed.notify_all();
}

inline void recordLog(std::int32_t level, const char *message)
{
    const std::lock_guard lock(mutex);
    logs.emplace_back(level, message);
    changed.notify_all();
}

// Waits, holding the lock while `done` looks at events and logs, until it returns true or
// the timeout passes; returns its last answer.
template<typename Predicate>
bool waitUntil(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, done);
}

inline bool waitForEvents(std::size_t count)
{
    return waitUntil([count] { return events.size() >= count; });
}

// The latest status has this state.
inline bool waitForState(std::int32_t state)
{
    return waitUntil([state] { return !statuses.empty() && statuses.back().state == state; });
}

// A message of at least minLevel containing text.
inline bool waitForLog(std::int32_t minLevel, const std::string &text)
{
    return waitUntil([&] {
        for (const auto &[level, message] : logs) {
            if (level >= minLevel && message.find(text) != std::string::npos)
                return true;
        }
        return false;
    });
}

} // namespace kv::test::library
