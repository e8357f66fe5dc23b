// The simulator socket as the controller's source: a report listener kept at the socket's
// place, which waits for it while another copy of the program has it.
#pragma once

#include "device/linkstatus.h"
#include "device/reportserver.h"
#include "device/reportsinks.h"
#include "device/socketpath.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kv {

class SocketSource final
{
public:
    // Another copy's socket is tried this often.
    static constexpr std::chrono::milliseconds RetryInterval { 1000 };

    // onReport and onLog as for ReportServer; onStatus gets Starting, then Listening (with
    // the clients connected, after each change), TakenByAnotherCopy or Failed.
    //
    // When the client whose report was the newest leaves while that report held an input,
    // the input's state is unknown (the status says so; nothing is reported: no release was
    // seen). The next report, from any client, first goes to onStartingState with the
    // unknown inputs as it gives them and the others as they were, a starting point rather
    // than a change; then to onReport as usual.
    SocketSource(SocketLocation location, ReportSink onReport, ReportSink onStartingState,
                 LogSink onLog, StatusSink onStatus,
                 std::chrono::milliseconds retryInterval = RetryInterval);
    ~SocketSource(); // stops
    SocketSource(const SocketSource &) = delete;
    SocketSource &operator=(const SocketSource &) = delete;

    // The first attempt, on the calling thread: the private folder (when the location has
    // one) is made or checked, then the listener started. While another copy has the
    // socket, a thread of its own tries again every retryInterval, checking the folder
    // each time, until it listens or something else fails. True when it listens now.
    bool start();
    // Stops trying and listening; removes the socket file. Safe to call more than once.
    void stop();

private:
    enum class Outcome { Listening, Taken, Failed };
    Outcome attempt();
    void retry();
    void publish(LinkStatus::State state, const std::string &detail);
    // On the server's thread.
    void reportArrived(const Report &report, const timespec &stamp);
    void reporterLeft();

    SocketLocation m_location;
    ReportSink m_onReport;
    ReportSink m_onStartingState;
    LogSink m_onLog;
    StatusSink m_onStatus;
    std::chrono::milliseconds m_retryInterval;

    std::mutex m_statusMutex; // held while onStatus runs, so statuses arrive in order
    LinkStatus m_status;
    Report m_lastReport; // the newest report handed on; the server's thread only

    std::mutex m_mutex;
    std::condition_variable m_stopRequested;
    bool m_stopping = false;
    std::thread m_retrier;
    ReportServer m_server; // stops first
};

} // namespace kv
