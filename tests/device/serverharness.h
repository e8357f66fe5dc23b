// A report listener on a scratch socket whose reports and warnings the test can wait for.
#pragma once

#include "device/reportserver.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace kv::test {

class ServerHarness final
{
public:
    ServerHarness()
        : server(
            [this](const kv::Report &report) {
                const std::lock_guard lock(m_mutex);
                m_reports.push_back(report);
                m_changed.notify_all();
            },
            [this](kv::LogLevel level, const std::string &message) {
                const std::lock_guard lock(m_mutex);
                if (level >= kv::LogLevel::Warning)
                    m_warnings.push_back(message);
                m_changed.notify_all();
            })
    {
    }

    // Waits until at least count reports arrived (or 10 s passed); returns what arrived.
    std::vector<kv::Report> waitForReports(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10),
                           [&] { return m_reports.size() >= count; });
        return m_reports;
    }
    std::vector<std::string> waitForWarnings(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10),
                           [&] { return m_warnings.size() >= count; });
        return m_warnings;
    }
    std::vector<kv::Report> reports()
    {
        const std::lock_guard lock(m_mutex);
        return m_reports;
    }
    std::vector<std::string> warnings()
    {
        const std::lock_guard lock(m_mutex);
        return m_warnings;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<kv::Report> m_reports;
    std::vector<std::string> m_warnings;

public:
    kv::ReportServer server; // last, so it stops before the rest goes
};

} // namespace kv::test
