// Two switches on a serial port's modem status lines: CTS is input 1, DSR is input 2.
#pragma once

#include "kv330/interruptiblethread.h"
#include "kv330/reportsinks.h"

#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace kv {

struct ModemLines
{
    bool cts = false; // asserted (contact closed to the supply)
    bool dsr = false;
    friend bool operator==(const ModemLines &, const ModemLines &) = default;
};

// The few modem-status operations the reader needs, so tests can drive a fake.
class ModemStatusSource
{
public:
    enum class Wait { Changed, Cancelled, Failed };

    virtual ~ModemStatusSource() = default;

    // Reader's thread. Blocks until CTS or DSR may have changed (Changed), cancel() was
    // called (Cancelled, also at once when it was called before) or the port failed
    // (Failed, lastError() says why). On Changed, changedAt is when the wait returned, on
    // CLOCK_REALTIME: the nearest the port tells of the edge.
    virtual Wait waitForChange(timespec &changedAt) = 0;
    // Reader's thread. The lines now, or empty when they cannot be read (lastError()).
    virtual std::optional<ModemLines> readLines() = 0;
    // Any thread. Makes the current and every later waitForChange() return Cancelled.
    virtual void cancel() = 0;
    // Reader's thread, after a failure.
    virtual std::string lastError() const = 0;
};

class SerialReader final : public HardwareSource
{
public:
    // name labels the log messages (the device path). onEnded, when set, hears why the
    // loop ended by itself instead of the log.
    SerialReader(std::unique_ptr<ModemStatusSource> lines, std::string name, bool invertCts,
                 bool invertDsr, ReportSink onReport, LogSink onLog, EndSink onEnded = {});
    ~SerialReader() override; // stops
    SerialReader(const SerialReader &) = delete;
    SerialReader &operator=(const SerialReader &) = delete;

    // The real-time priority the thread asks for (see raiseThreadToRealtime).
    static constexpr int RealtimePriority = 10;

    // Reads the lines once and starts the thread, whose first report is that state,
    // stamped when read. The thread runs at real-time priority where the system allows it,
    // else at normal priority, and says which in the log. After that, one report per
    // change of either (inverted) input, in order, stamped when the wait for it returned.
    // Empty result on success, else the reason (also logged). A failure of the port later
    // (unplugged) ends the thread, told to onEnded or else logged as an error; no report is
    // made up for it, and the reader stays stopped.
    std::optional<std::string> start();
    void stop() override;

    // An inverted line reads as pressed while it is not asserted.
    static Report reportOf(const ModemLines &lines, bool invertCts, bool invertDsr);

private:
    void run(Report initial, timespec readAt);
    void log(LogLevel level, const std::string &message) const;
    void ended(const std::string &reason) const;

    std::unique_ptr<ModemStatusSource> m_lines;
    std::string m_name;
    bool m_invertCts;
    bool m_invertDsr;
    ReportSink m_onReport;
    LogSink m_onLog;
    EndSink m_onEnded;
    InterruptibleThread m_thread;
};

} // namespace kv
