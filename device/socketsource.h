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
    SocketSource(SocketLocation location, ReportSink onReport, LogSink onLog, StatusSink onStatus,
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

    SocketLocation m_location;
    LogSink m_onLog;
    StatusSink m_onStatus;
    std::chrono::milliseconds m_retryInterval;

    std::mutex m_statusMutex; // held while onStatus runs, so statuses arrive in order
    LinkStatus m_status;

    std::mutex m_mutex;
    std::condition_variable m_stopRequested;
    bool m_stopping = false;
    std::thread m_retrier;
    ReportServer m_server; // stops first
};

} // namespace kv
