// A device source that outlives its device: opened again when it comes back after being
// unplugged, or when it could not be opened at all yet.
#pragma once

#include "core/linkstatus.h"
#include "kv330/reportsinks.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kv {

// What one attempt to open a device and start its reader gave.
struct OpenAttempt
{
    std::unique_ptr<HardwareSource> source; // running, or null
    std::string description; // what runs, for the log, when source is set
    std::string detail; // the same in brief, for the status, when source is set
    std::string error; // why not, when source is null
    bool lasting = false; // the error will not go away by trying again
};

class ReopeningSource final : public HardwareSource
{
public:
    // A device that cannot be opened is tried again this often.
    static constexpr std::chrono::milliseconds RetryInterval { 1000 };

    // Opens the device and starts its reader with these sinks; runs on the thread that
    // called start() first, then on the source's own thread. The reader's first report
    // must be the states it read at opening.
    using Opener = std::function<OpenAttempt(ReportSink onReport, EndSink onEnded)>;

    // source and place name the device in the status and the log. The states a reader
    // reads at each opening go to onStartingState, every later change to onReport, both on
    // the reader's thread. onStatus gets Starting, then Open, Away (cannot be opened yet,
    // or went away: retried) or Failed (lasting: not retried), with the inputs unknown
    // unless Open.
    ReopeningSource(LinkStatus::Source source, std::string place, Opener open,
                    ReportSink onStartingState, ReportSink onReport, LogSink onLog,
                    StatusSink onStatus, std::chrono::milliseconds retryInterval = RetryInterval);
    ~ReopeningSource() override; // stops
    ReopeningSource(const ReopeningSource &) = delete;
    ReopeningSource &operator=(const ReopeningSource &) = delete;

    // The first attempt, on the calling thread, then a thread of its own that waits for
    // the reader to end and tries again every retryInterval (never faster) until the device
    // is back. Nothing is reported for the time the device was away. True when open now.
    bool start();
    // Stops trying and stops the reader. Safe to call more than once; not from a sink.
    void stop() override;

private:
    bool attempt();
    void watch();
    void publish(LinkStatus::State state, const std::string &detail);
    void log(LogLevel level, const std::string &message) const;

    LinkStatus m_status; // the thread that attempts (start's, then the watcher) only
    std::string m_what; // "serial port /dev/ttyUSB0"
    Opener m_open;
    ReportSink m_onStartingState;
    ReportSink m_onReport;
    LogSink m_onLog;
    StatusSink m_onStatus;
    std::chrono::milliseconds m_retryInterval;
    std::string m_lastError; // said once until it changes
    bool m_everOpen = false;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    bool m_lasting = false;
    std::uint64_t m_generation = 0; // of the reader started last
    std::optional<std::string> m_endedReason; // the current reader ended by itself
    std::unique_ptr<HardwareSource> m_reader;
    std::thread m_watcher;
};

} // namespace kv
