// Two switches on a serial port's modem status lines.
#include "kv330/serialreader.h"

#include "core/wallclock.h"
#include "kv330/realtimepriority.h"

#include <utility>

namespace kv {

SerialReader::SerialReader(std::unique_ptr<ModemStatusSource> lines, std::string name,
                           bool invertCts, bool invertDsr, ReportSink onReport, LogSink onLog,
                           EndSink onEnded)
    : m_lines(std::move(lines))
    , m_name(std::move(name))
    , m_invertCts(invertCts)
    , m_invertDsr(invertDsr)
    , m_onReport(std::move(onReport))
    , m_onLog(std::move(onLog))
    , m_onEnded(std::move(onEnded))
    , m_thread([this] { m_lines->cancel(); })
{
}

SerialReader::~SerialReader() { stop(); }

Report SerialReader::reportOf(const ModemLines &lines, bool invertCts, bool invertDsr)
{
    return Report { (lines.cts != invertCts) ? 1 : 0, (lines.dsr != invertDsr) ? 1 : 0 };
}

void SerialReader::log(LogLevel level, const std::string &message) const
{
    if (m_onLog)
        m_onLog(level, "serial port " + m_name + ": " + message);
}

void SerialReader::ended(const std::string &reason) const
{
    if (m_onEnded)
        m_onEnded(reason);
    else
        log(LogLevel::Error, reason + "; inputs stopped");
}

std::optional<std::string> SerialReader::start()
{
    if (m_thread.isRunning())
        return "already running";
    const std::optional<ModemLines> lines = m_lines->readLines();
    if (!lines) {
        const std::string reason = "cannot read the modem lines: " + m_lines->lastError();
        log(LogLevel::Error, reason);
        return reason;
    }
    const timespec readAt = systemRealTime();
    const Report initial = reportOf(*lines, m_invertCts, m_invertDsr);
    m_thread.start([this, initial, readAt] { run(initial, readAt); });
    return std::nullopt;
}

void SerialReader::stop() { m_thread.stop(); }

void SerialReader::run(Report initial, timespec readAt)
{
    // The port gives no time of its own: the edge's stamp is when this thread wakes, so
    // it must not wait behind ordinary threads for a processor.
    if (const int priority = raiseThreadToRealtime(RealtimePriority))
        log(LogLevel::Info, "reading at real-time priority " + std::to_string(priority));
    else
        log(LogLevel::Info,
            "reading at normal priority (real-time priority not allowed; see docs/hardware.md)");

    // The first report tells the program what is held at start, pressed or not.
    if (m_onReport)
        m_onReport(initial, readAt);
    Report last = initial;
    for (;;) {
        timespec changedAt {};
        const ModemStatusSource::Wait result = m_lines->waitForChange(changedAt);
        if (result == ModemStatusSource::Wait::Cancelled)
            return;
        if (result == ModemStatusSource::Wait::Failed) {
            ended("waiting for a change failed: " + m_lines->lastError());
            return;
        }
        const std::optional<ModemLines> lines = m_lines->readLines();
        if (!lines) {
            ended("cannot read the modem lines: " + m_lines->lastError());
            return;
        }
        // A wake-up may carry no change of ours (a line toggled twice, another line, a
        // stray signal); only real changes become reports.
        const Report now = reportOf(*lines, m_invertCts, m_invertDsr);
        if (now != last && m_onReport)
            m_onReport(now, changedAt);
        last = now;
    }
}

} // namespace kv
