// Collects a hardware source's reports and log messages so a test can wait for them.
#pragma once

#include "device/reportsinks.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {

class SinkRecorder final
{
public:
    kv::ReportSink reportSink()
    {
        return [this](const kv::Report &report) {
            const std::lock_guard lock(m_mutex);
            m_reports.push_back(report);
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
        m_changed.wait_for(lock, std::chrono::seconds(10),
                           [&] { return m_reports.size() >= count; });
        return m_reports;
    }
    // Waits until a message of at least minLevel containing text arrived; true if it did.
    bool waitForLog(kv::LogLevel minLevel, const std::string &text)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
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
    std::vector<std::pair<kv::LogLevel, std::string>> logs()
    {
        const std::lock_guard lock(m_mutex);
        return m_logs;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<kv::Report> m_reports;
    std::vector<std::pair<kv::LogLevel, std::string>> m_logs;
};

} // namespace kv::test
