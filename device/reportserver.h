// The controller library's report listener: a local sequenced-packet socket served on a
// thread of its own, turning messages from any number of clients, one report line each,
// into reports stamped by the kernel when they were sent.
#pragma once

#include "device/interruptiblethread.h"
#include "device/reportline.h"
#include "device/reportsinks.h"
#include "device/uniquefd.h"
#include "device/wakepipe.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace kv {

class ReportServer final
{
public:
    // The sinks run on the server's thread and must not block for long: every client
    // waits meanwhile. The reports of one client reach onReport in the order sent, each
    // with the time its message was sent. Clients beyond this many at once are turned away:
    // told why in a refusal line (formatRefusal), closed, and logged.
    static constexpr int MaxClients = 64;
    // A client's messages read before the next client's turn.
    static constexpr int MessagesPerTurn = 32;

    // The number of clients connected now, after each change; on the server's thread.
    using ClientsSink = std::function<void(int clients)>;
    // The client that sent the newest report has left (closed or gone); on the server's
    // thread, before the number of clients is told. What it held is no longer known.
    using ReporterLeftSink = std::function<void()>;

    // Why start() failed. taken: another live listener has the socket (another copy of the
    // program, or an older program serving it); trying again later may succeed.
    struct StartFailure
    {
        bool taken = false;
        std::string reason;
    };

    ReportServer(ReportSink onReport, LogSink onLog, ClientsSink onClients = {},
                 ReporterLeftSink onReporterLeft = {});
    ~ReportServer(); // stops
    ReportServer(const ReportServer &) = delete;
    ReportServer &operator=(const ReportServer &) = delete;

    // Takes the lock file <path>.lock (held while the server runs, so a second listener at
    // path sees it taken without connecting to the first; removed by stop()), binds path with
    // owner-only permissions and starts the thread. A stale socket file (nothing listening)
    // is replaced; a live one (of any socket type) or a file that is no socket is left alone
    // and makes the start fail. Empty result on success, else why (logged unless taken: a
    // caller that tries again decides how often to say so). Starting a running server fails.
    std::optional<StartFailure> start(const std::string &path);

    // Stops the thread, closes every client, removes the socket file if it is still ours and
    // the lock file, and lets go of the lock. Safe to call more than once. Not from within a
    // sink.
    void stop();

    bool isRunning() const { return m_thread.isRunning(); }
    const std::string &path() const { return m_path; }

private:
    void run();
    void log(LogLevel level, const std::string &message) const;

    ReportSink m_onReport;
    LogSink m_onLog;
    ClientsSink m_onClients;
    ReporterLeftSink m_onReporterLeft;
    std::string m_path;
    std::string m_lockPath;
    UniqueFd m_lockFd;
    UniqueFd m_listenFd;
    WakePipe m_wake;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    InterruptibleThread m_thread;
};

} // namespace kv
