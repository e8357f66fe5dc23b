// Keeps a flood of the same complaint (a client refused again and again, a bad line sent in
// a loop) from flooding the journal: one message per reason per interval, and the count of
// the ones not told.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kv {

// One thread only.
class LogThrottle final
{
public:
    using Clock = std::chrono::steady_clock;

    // A message about `reason`: returned to be told now when nothing about that reason was
    // told within `interval`, with the count of the ones not told since ("... (and 935 more
    // in the last minute)"); else counted, and nothing is returned.
    std::optional<std::string> note(const std::string &reason, const std::string &message,
                                    std::chrono::seconds interval, Clock::time_point now);

    // The counts not told yet whose interval has passed, each as the newest such message with
    // the count of the others; call it now and then (every second) so none is kept for long.
    std::vector<std::string> due(Clock::time_point now);

private:
    struct Entry
    {
        Clock::time_point toldAt;
        std::chrono::seconds interval { 0 };
        long untold = 0;
        std::string newest; // the newest message not told
    };
    static std::string withCount(const std::string &message, long more,
                                 std::chrono::seconds interval);

    std::map<std::string, Entry> m_entries;
};

} // namespace kv
