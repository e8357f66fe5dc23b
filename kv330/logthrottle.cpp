// One message per reason per interval, with the count of the ones not told.
#include "kv330/logthrottle.h"

namespace kv {

std::string LogThrottle::withCount(const std::string &message, long more,
                                   std::chrono::seconds interval)
{
    if (more <= 0)
        return message;
    const std::string period = interval.count() == 60 ? std::string("minute")
        : interval.count() == 1                       ? std::string("second")
                                : std::to_string(interval.count()) + " seconds";
    return message + " (and " + std::to_string(more) + " more in the last " + period + ")";
}

std::optional<std::string> LogThrottle::note(const std::string &reason, const std::string &message,
                                             std::chrono::seconds interval, Clock::time_point now)
{
    const auto found = m_entries.find(reason);
    if (found == m_entries.end() || now - found->second.toldAt >= found->second.interval) {
        const long untold = found == m_entries.end() ? 0 : found->second.untold;
        m_entries[reason] = Entry { now, interval, 0, {} };
        return withCount(message, untold, interval);
    }
    ++found->second.untold;
    found->second.newest = message;
    return std::nullopt;
}

std::vector<std::string> LogThrottle::due(Clock::time_point now)
{
    std::vector<std::string> messages;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        Entry &entry = it->second;
        if (now - entry.toldAt < entry.interval) {
            ++it;
            continue;
        }
        if (entry.untold == 0) {
            // Quiet for a whole interval: forgotten, so the map stays as small as the flood.
            it = m_entries.erase(it);
            continue;
        }
        // The newest stands for itself; the count is of the others.
        messages.push_back(withCount(entry.newest, entry.untold - 1, entry.interval));
        entry = Entry { now, entry.interval, 0, {} };
        ++it;
    }
    return messages;
}

} // namespace kv
