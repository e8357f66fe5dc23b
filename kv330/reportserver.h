// The controller library's report listener: a local sequenced-packet socket served on a
// thread of its own, turning messages from any number of clients of the program's own user,
// one report line each, into reports stamped by the kernel when they were sent.
#pragma once

#include "base/uniquefd.h"
#include "kv330/interruptiblethread.h"
#include "kv330/logthrottle.h"
#include "kv330/reportline.h"
#include "kv330/reportsinks.h"
#include "kv330/wakepipe.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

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
    // A refused user is logged at most this often; other complaints (too many clients, bad
    // lines) at most once per reason per second. The ones not logged are counted.
    static constexpr std::chrono::seconds RefusedUserLogInterval { 60 };
    static constexpr std::chrono::seconds ComplaintLogInterval { 1 };
    // How often the folder is checked and counts not logged yet are told, while listening.
    static constexpr std::chrono::milliseconds TickInterval { 1000 };

    // The number of clients connected now, after each change; on the server's thread.
    using ClientsSink = std::function<void(int clients)>;
    // The client that sent the newest report has left (closed or gone); on the server's
    // thread, before the number of clients is told. What it held is no longer known.
    using ReporterLeftSink = std::function<void()>;

    // The folder around the socket is still safe: empty, else why not; on the server's thread.
    using FolderCheck = std::function<std::optional<std::string>()>;
    // The listener stopped serving by itself (the folder became unsafe; reason says why), on
    // the server's thread: every client is closed and nobody else is accepted. stop() must
    // still be called, from another thread.
    using StoppedSink = std::function<void(const std::string &reason)>;

    // Why start() failed. taken: another live listener of this user has the socket (another
    // copy of the program, or an older program serving it); otherUser: another user's listener
    // has it. Trying again later may succeed in both cases.
    struct StartFailure
    {
        bool taken = false;
        std::string reason;
        bool otherUser = false;
    };

    ReportServer(ReportSink onReport, LogSink onLog, ClientsSink onClients = {},
                 ReporterLeftSink onReporterLeft = {});
    ~ReportServer(); // stops
    ReportServer(const ReportServer &) = delete;
    ReportServer &operator=(const ReportServer &) = delete;

    // The user the program runs as (getuid() unless set; not while running). Only clients of
    // this user or root are served: the peer's credentials are checked on every connection,
    // whatever the socket's and folder's modes let through. Any other is told why, closed and
    // logged (once a minute per user). A live socket of another user is not taken for one of
    // the program's.
    void setOwner(uid_t owner) { m_owner = owner; }
    uid_t owner() const { return m_owner; }
    // Checked every TickInterval while listening and before each accept; when it fails, the
    // listener stops serving and tells onStopped. Not while running.
    void watchFolder(FolderCheck check, StoppedSink onStopped);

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
    // Through the throttle: at most once per reason per interval.
    void complain(const std::string &reason, const std::string &message,
                  std::chrono::seconds interval);
    // Who owns what is at path, when it can be told.
    std::optional<uid_t> ownerOf(const std::string &path) const;

    ReportSink m_onReport;
    LogSink m_onLog;
    ClientsSink m_onClients;
    ReporterLeftSink m_onReporterLeft;
    FolderCheck m_folderCheck;
    StoppedSink m_onStopped;
    uid_t m_owner;
    LogThrottle m_throttle; // the server's thread only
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
