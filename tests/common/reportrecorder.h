// Keeps the reports, their stamps and the log messages a report source hands over, on
// whatever thread, so a test can wait for them.
#pragma once

#include "kv330/reportsinks.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {

class ReportRecorder final
{
public:
    using LogEntry = std::pair<kv::LogLevel, std::string>;

    kv::ReportSink reportSink()
    {
        return [this](const kv::Report &report, const timespec &stamp) {
            const std::lock_guard lock(m_mutex);
            m_reports.push_back(report);
            m_stamps.push_back(stamp);
            m_changed.notify_all();
        };
    }
    kv::LogSink logSink()
    {
        return [this](kv::LogLevel level, const std::string &message) {
            const std::lock_guard lock(m_mutex);
            m_logs.emplace_back(level, message);
            m_changed.notify_all();
        };
    }

    // Waits until at least count reports arrived (or 10 s passed); returns what arrived.
    std::vector<kv::Report> waitForReports(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, Patience, [&] { return m_reports.size() >= count; });
        return m_reports;
    }
    // Waits until at least count warnings or errors arrived (or 10 s passed); returns them.
    std::vector<std::string> waitForWarnings(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, Patience, [&] { return warningsLocked().size() >= count; });
        return warningsLocked();
    }
    // Waits until a message of at least minLevel containing text arrived; true if it did.
    bool waitForLog(kv::LogLevel minLevel, const std::string &text)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, Patience, [&] {
            for (const auto &[level, message] : m_logs) {
                if (level >= minLevel && message.find(text) != std::string::npos)
                    return true;
            }
            return false;
        });
    }

    std::vector<kv::Report> reports()
    {
        const std::lock_guard lock(m_mutex);
        return m_reports;
    }
    // The stamp of each report, in the same order.
    std::vector<timespec> stamps()
    {
        const std::lock_guard lock(m_mutex);
        return m_stamps;
    }
    std::vector<LogEntry> logs()
    {
        const std::lock_guard lock(m_mutex);
        return m_logs;
    }
    std::vector<std::string> warnings()
    {
        const std::lock_guard lock(m_mutex);
        return warningsLocked();
    }

private:
    static constexpr std::chrono::seconds Patience { 10 }; // only reached when something is wrong

    std::vector<std::string> warningsLocked() const
    {
        std::vector<std::string> warnings;
        for (const auto &[level, message] : m_logs) {
            if (level >= kv::LogLevel::Warning)
                warnings.push_back(message);
        }
        return warnings;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<kv::Report> m_reports;
    std::vector<timespec> m_stamps;
    std::vector<LogEntry> m_logs;
};

} // namespace kv::test
