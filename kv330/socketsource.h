// The simulator socket as the controller's source: a report listener kept at the socket's
// place, which waits for it while another copy of the program has it, and while its folder
// is not safe.
#pragma once

#include "core/linkstatus.h"
#include "kv330/reportserver.h"
#include "kv330/reportsinks.h"
#include "kv330/socketpath.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace kv {

class SocketSource final
{
public:
    // Another copy's socket, an unsafe folder and another user's socket are tried this often.
    static constexpr std::chrono::milliseconds RetryInterval { 1000 };

    // onReport and onLog as for ReportServer; onStatus gets Starting, then Listening (with
    // the clients connected, after each change), TakenByAnotherCopy, Away (not served: the
    // private folder is unsafe or another user's socket is at the path; detail says why) or
    // Failed. owner: the user the program runs as, whose clients alone (and root's) are served.
    //
    // When the client whose report was the newest leaves while that report held an input,
    // the input's state is unknown (the status says so; nothing is reported: no release was
    // seen). The next report, from any client, first goes to onStartingState with the
    // unknown inputs as it gives them and the others as they were, a starting point rather
    // than a change; then to onReport as usual.
    SocketSource(SocketLocation location, ReportSink onReport, ReportSink onStartingState,
                 LogSink onLog, StatusSink onStatus,
                 std::chrono::milliseconds retryInterval = RetryInterval, uid_t owner = getuid());
    ~SocketSource(); // stops
    SocketSource(const SocketSource &) = delete;
    SocketSource &operator=(const SocketSource &) = delete;

    // The first attempt, on the calling thread: the private folder (when the location has
    // one) is made or checked, then the listener started. While another copy has the
    // socket, the folder is unsafe or another user's socket is there, a thread of its own
    // tries again every retryInterval, checking the folder each time, until it listens or
    // something else fails. While it listens, the folder is checked every second; once it
    // is unsafe, nobody is served until it is safe again. True when it listens now.
    bool start();
    // Stops trying and listening; removes the socket file. Safe to call more than once.
    void stop();

private:
    enum class Outcome { Listening, Taken, NotServed, Failed };
    Outcome attempt();
    // The keeper's thread: tries again, and stops serving when the folder becomes unsafe.
    void keep(Outcome last);
    // Says why the socket is not served, once for each new reason.
    void notServed(const std::string &reason, LogLevel level);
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
    uid_t m_owner;
    std::string m_toldNotServed; // the reason last told; start() and then the keeper's thread

    std::mutex m_statusMutex; // held while onStatus runs, so statuses arrive in order
    LinkStatus m_status;
    Report m_lastReport; // the newest report handed on; the server's thread only

    std::mutex m_mutex;
    std::condition_variable m_wakeKeeper;
    bool m_stopping = false;
    std::optional<std::string> m_serverStopped; // why the listener stopped serving by itself
    std::thread m_keeper;
    ReportServer m_server; // stops first
};

} // namespace kv
