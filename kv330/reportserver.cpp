// The controller library's report listener.
#include "kv330/reportserver.h"

#include "base/errortext.h"
#include "core/wallclock.h"
#include "kv330/socketpath.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kv {

namespace {

std::optional<sockaddr_un> addressOf(const std::string &path)
{
    if (path.empty() || path.size() > maxSocketPathLength())
        return std::nullopt;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// True when a live socket is bound at path: one that accepts our connection, or one of
// another type (an older program that served a stream) that refuses it as such.
bool someoneListens(const sockaddr_un &address)
{
    const UniqueFd probe(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!probe)
        return false;
    return connect(probe.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        || errno == EPROTOTYPE;
}

// What one turn of a client gave: the messages it had waiting, up to the turn's number,
// and whether it has closed the connection after them.
struct ReceivedMessage
{
    std::string_view text; // in the turn's room; cut to its size when longer
    timespec stamp {}; // when the client sent it
};

// Room for one turn of one client, read with one call. The room for control data fits the
// stamp alone, so descriptors a client might pass are discarded by the kernel, never
// received.
struct TurnRoom
{
    static constexpr std::size_t Messages = ReportServer::MessagesPerTurn;
    // More than the longest line with its "\r\n": a longer message, cut to this size, is
    // still too long or more than one line, so it is rejected whole.
    static constexpr std::size_t MessageBytes = 4 * MaxLineLength;
    std::array<std::array<char, MessageBytes>, Messages> buffers;
    struct alignas(cmsghdr) Control
    {
        char bytes[CMSG_SPACE(sizeof(timespec))];
    };
    std::array<Control, Messages> controls;
    std::array<iovec, Messages> vectors;
    std::array<mmsghdr, Messages> headers;
    std::array<ReceivedMessage, Messages> received;
};

struct ReceivedTurn
{
    std::size_t count = 0; // messages in the room's `received`
    bool closed = false; // the client left (or failed) after them
};

// Reads the messages a client has waiting, without waiting, in one call.
ReceivedTurn receiveMessages(int fd, TurnRoom &room)
{
    ReceivedTurn turn;
    int got = -1;
    do {
        for (std::size_t i = 0; i < TurnRoom::Messages; ++i) {
            room.vectors[i] = { room.buffers[i].data(), room.buffers[i].size() };
            msghdr &message = room.headers[i].msg_hdr;
            message = {};
            message.msg_iov = &room.vectors[i];
            message.msg_iovlen = 1;
            message.msg_control = room.controls[i].bytes;
            message.msg_controllen = sizeof room.controls[i].bytes;
            room.headers[i].msg_len = 0;
        }
        got = recvmmsg(fd, room.headers.data(), TurnRoom::Messages, MSG_DONTWAIT, nullptr);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        turn.closed = errno != EAGAIN && errno != EWOULDBLOCK;
        return turn;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
        msghdr &message = room.headers[i].msg_hdr;
        ReceivedMessage &received = room.received[turn.count];
        bool stamped = false;
        for (cmsghdr *header = CMSG_FIRSTHDR(&message); header;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS) {
                std::memcpy(&received.stamp, CMSG_DATA(header), sizeof received.stamp);
                stamped = true;
            }
        }
        const std::size_t length
            = std::min<std::size_t>(room.headers[i].msg_len, TurnRoom::MessageBytes);
        // The end of the connection reads as nothing and unstamped; an empty message as
        // nothing, stamped.
        if (length == 0 && !stamped) {
            turn.closed = true;
            return turn;
        }
        if (!stamped)
            received.stamp = systemRealTime();
        received.text = std::string_view(room.buffers[i].data(), length);
        ++turn.count;
    }
    return turn;
}

// Tells a client why it is turned away; it may be gone already, and must not be waited for.
void refuse(const UniqueFd &client, const std::string &reason)
{
    const std::string line = formatRefusal(reason);
    while (send(client.get(), line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0
           && errno == EINTR) { }
}

} // namespace

ReportServer::ReportServer(ReportSink onReport, LogSink onLog, ClientsSink onClients,
                           ReporterLeftSink onReporterLeft)
    : m_onReport(std::move(onReport))
    , m_onLog(std::move(onLog))
    , m_onClients(std::move(onClients))
    , m_onReporterLeft(std::move(onReporterLeft))
    , m_owner(getuid())
    , m_thread([this] { m_wake.wake(); })
{
}

ReportServer::~ReportServer() { stop(); }

void ReportServer::log(LogLevel level, const std::string &message) const
{
    if (m_onLog)
        m_onLog(level, message);
}

void ReportServer::complain(const std::string &reason, const std::string &message,
                            std::chrono::seconds interval)
{
    if (const auto told = m_throttle.note(reason, message, interval, LogThrottle::Clock::now()))
        log(LogLevel::Warning, *told);
}

void ReportServer::watchFolder(FolderCheck check, StoppedSink onStopped)
{
    m_folderCheck = std::move(check);
    m_onStopped = std::move(onStopped);
}

std::optional<uid_t> ReportServer::ownerOf(const std::string &path) const
{
    struct stat info
    { };
    if (lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    return info.st_uid;
}

std::optional<ReportServer::StartFailure> ReportServer::start(const std::string &path)
{
    if (isRunning()) {
        // The running listener stays as it is: its socket belongs to its thread.
        std::string reason = "report listener already running on " + m_path;
        log(LogLevel::Error, reason);
        return StartFailure { false, reason };
    }
    auto fail = [this](std::string reason, bool taken = false,
                       bool otherUser = false) -> std::optional<StartFailure> {
        m_listenFd.reset();
        // A lock file of ours goes as in stop(); one that is not ours stays.
        if (!m_lockPath.empty())
            unlink(m_lockPath.c_str());
        m_lockPath.clear();
        m_lockFd.reset();
        // A copy waiting for the socket tries every second; it says so once itself.
        if (!taken && !otherUser)
            log(LogLevel::Error, reason);
        return StartFailure { taken, std::move(reason), otherUser };
    };
    // Someone else's program at the path is no copy of ours, and is not told our reports.
    auto otherUserReason = [&path](uid_t owner) {
        return "another user's socket (uid " + std::to_string(owner) + ") is at " + path
            + "; not using it";
    };
    auto otherUsers = [&](const std::string &file) -> std::optional<std::string> {
        const std::optional<uid_t> owner = ownerOf(file);
        if (!owner || *owner == m_owner)
            return std::nullopt;
        return otherUserReason(*owner);
    };
    const std::optional<sockaddr_un> address = addressOf(path);
    if (!address)
        return fail("socket path is empty or longer than " + std::to_string(maxSocketPathLength())
                    + " bytes: " + path);

    // The lock says whether a listener of ours is alive, without connecting to it (which it
    // would count as a client). Its holder removes the file before letting go, so a file
    // locked here that is no longer the one at the path was left by a listener that just
    // ended: open the path's file again.
    const std::string lockPath = path + ".lock";
    for (int attempt = 0;; ++attempt) {
        m_lockFd.reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!m_lockFd) {
            const int error = errno;
            if (const auto reason = otherUsers(path))
                return fail(*reason, false, true);
            if (const auto reason = otherUsers(lockPath))
                return fail(*reason, false, true);
            return fail(errorText("cannot open the lock file " + lockPath, error));
        }
        if (flock(m_lockFd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                if (const auto reason = otherUsers(path))
                    return fail(*reason, false, true);
                return fail("another copy of the program listens on " + path, true);
            }
            return fail(errorText("cannot lock " + lockPath, errno));
        }
        struct stat locked
        { };
        struct stat atPath
        { };
        if (fstat(m_lockFd.get(), &locked) == 0 && stat(lockPath.c_str(), &atPath) == 0
            && locked.st_dev == atPath.st_dev && locked.st_ino == atPath.st_ino)
            break;
        if (attempt == 3)
            return fail("the lock file " + lockPath + " keeps being replaced", true);
    }
    m_lockPath = lockPath;

    struct stat existing
    { };
    if (lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode))
            return fail(path + " exists and is not a socket; not replacing it");
        // Unlocked, yet someone listens: an older program that takes no lock.
        if (someoneListens(*address)) {
            if (existing.st_uid != m_owner)
                return fail(otherUserReason(existing.st_uid), false, true);
            return fail("another program already listens on " + path, true);
        }
        if (unlink(path.c_str()) != 0 && errno != ENOENT)
            return fail(errorText("cannot remove stale socket " + path, errno));
        log(LogLevel::Info, "replaced stale socket " + path);
    }

    // One report per message, so each carries the kernel's stamp of when it was sent.
    m_listenFd.reset(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!m_listenFd)
        return fail(errorText("cannot create socket", errno));
    if (bind(m_listenFd.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0)
        return fail(errorText("cannot bind " + path, errno));
    // Restrict before listen(): until then nobody can connect, so no other user slips in.
    if (chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0) {
        const int error = errno;
        unlink(path.c_str());
        return fail(errorText("cannot restrict " + path, error));
    }
    struct stat bound
    { };
    if (stat(path.c_str(), &bound) == 0) {
        m_device = bound.st_dev;
        m_inode = bound.st_ino;
    }
    if (listen(m_listenFd.get(), SOMAXCONN) != 0) {
        const int error = errno;
        unlink(path.c_str());
        return fail(errorText("cannot listen on " + path, error));
    }
    if (const int error = m_wake.open()) {
        unlink(path.c_str());
        return fail(errorText("cannot create wake-up pipe", error));
    }
    m_path = path;
    m_throttle = {};
    m_thread.start([this] { run(); });
    log(LogLevel::Info, "listening on " + path);
    return std::nullopt;
}

void ReportServer::stop()
{
    if (!m_thread.isRunning())
        return;
    m_thread.stop();
    m_wake.close();
    m_listenFd.reset();
    // Another server may have replaced our file meanwhile; only remove our own.
    struct stat current
    { };
    if (lstat(m_path.c_str(), &current) == 0 && current.st_dev == m_device
        && current.st_ino == m_inode)
        unlink(m_path.c_str());
    // Only now may another copy take over: the socket file is gone. The lock file goes while
    // still locked, so nobody takes a lock on it that is no longer at the path unawares.
    unlink(m_lockPath.c_str());
    m_lockPath.clear();
    m_lockFd.reset();
}

void ReportServer::run()
{
    std::vector<UniqueFd> clients;
    std::vector<pollfd> fds;
    std::size_t clientsTold = 0;
    // The descriptor of the client whose report was the newest, while it is connected: a
    // descriptor is not reused before its client is dropped, which forgets it here.
    int reporter = -1;
    // On the heap: a turn's room is some 18 KB.
    const auto room = std::make_unique<TurnRoom>();

    auto handle = [this, &reporter](int client, const ReceivedMessage &received) {
        const ParsedLine parsed = parseReportMessage(received.text);
        if (parsed.kind == ParsedLine::Kind::Report) {
            reporter = client;
            if (m_onReport)
                m_onReport(parsed.report, received.stamp);
        } else if (parsed.kind == ParsedLine::Kind::Malformed) {
            complain("bad line: " + parsed.reason, "ignored report line: " + parsed.reason,
                     ComplaintLogInterval);
        }
    };

    // Clients in their order, a few messages each, so one busy client cannot starve the
    // rest; the ones that left are dropped. ready[i] is the poll result of clients[i].
    auto serveClients = [&](const pollfd *ready) {
        std::vector<std::size_t> closed;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            if (ready[i].revents == 0)
                continue;
            const ReceivedTurn turn = receiveMessages(clients[i].get(), *room);
            for (std::size_t m = 0; m < turn.count; ++m)
                handle(clients[i].get(), room->received[m]);
            if (turn.closed)
                closed.push_back(i);
        }
        for (auto it = closed.rbegin(); it != closed.rend(); ++it) {
            auto client = clients.begin() + static_cast<std::ptrdiff_t>(*it);
            if (client->get() == reporter) {
                reporter = -1;
                if (m_onReporterLeft)
                    m_onReporterLeft();
            }
            clients.erase(client);
        }
    };

    // At the limit, a client that left after the last look must not cost a newcomer its
    // place: look again at once before turning anyone away.
    auto roomForOneMore = [&] {
        if (clients.size() < static_cast<std::size_t>(MaxClients))
            return true;
        std::vector<pollfd> now;
        for (const UniqueFd &client : clients)
            now.push_back({ client.get(), POLLIN, 0 });
        if (poll(now.data(), now.size(), 0) > 0)
            serveClients(now.data());
        return clients.size() < static_cast<std::size_t>(MaxClients);
    };

    // The folder may be opened up to others at any time (by its owner, or an administrator):
    // once it is, nobody more is served in it until the owner closes it again.
    auto folderUnsafe = [this]() -> std::optional<std::string> {
        return m_folderCheck ? m_folderCheck() : std::nullopt;
    };
    auto stopServing = [&](const std::string &reason) {
        clients.clear();
        if (clientsTold != 0 && m_onClients)
            m_onClients(0);
        m_listenFd.reset();
        if (m_onStopped)
            m_onStopped(reason);
    };
    // Who may send: the program's own user, and root, who can read its journal anyway.
    auto mayConnect = [this](const UniqueFd &client, uid_t &peerUid) {
        ucred peer {};
        socklen_t size = sizeof peer;
        if (getsockopt(client.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
            return false;
        peerUid = peer.uid;
        return peer.uid == m_owner || peer.uid == 0;
    };
    auto nextTick = std::chrono::steady_clock::now() + TickInterval;

    for (;;) {
        fds.clear();
        fds.push_back({ m_wake.readFd(), POLLIN, 0 });
        fds.push_back({ m_listenFd.get(), POLLIN, 0 });
        for (const UniqueFd &client : clients)
            fds.push_back({ client.get(), POLLIN, 0 });
        const auto untilTick = std::chrono::duration_cast<std::chrono::milliseconds>(
            nextTick - std::chrono::steady_clock::now());
        if (poll(fds.data(), fds.size(), static_cast<int>(std::max<long>(0, untilTick.count())))
            < 0) {
            if (errno == EINTR)
                continue;
            log(LogLevel::Error, errorText("poll failed; the socket takes no more reports", errno));
            break;
        }
        if (fds[0].revents != 0)
            break;

        if (std::chrono::steady_clock::now() >= nextTick) {
            nextTick = std::chrono::steady_clock::now() + TickInterval;
            for (const std::string &message : m_throttle.due(LogThrottle::Clock::now()))
                log(LogLevel::Warning, message);
            if (const auto unsafe = folderUnsafe()) {
                stopServing(*unsafe);
                return;
            }
        }

        serveClients(fds.data() + 2);

        if (fds[1].revents & POLLIN) {
            if (const auto unsafe = folderUnsafe()) {
                stopServing(*unsafe);
                return;
            }
            for (;;) {
                UniqueFd accepted(
                    accept4(m_listenFd.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
                if (!accepted) {
                    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                        log(LogLevel::Warning, errorText("cannot accept a client", errno));
                    if (errno == EINTR)
                        continue;
                    break;
                }
                uid_t peerUid = static_cast<uid_t>(-1);
                if (!mayConnect(accepted, peerUid)) {
                    const std::string who = peerUid == static_cast<uid_t>(-1)
                        ? std::string("a client whose user cannot be told")
                        : "a client of another user (uid " + std::to_string(peerUid) + ")";
                    refuse(accepted,
                           "this program takes reports only from its own user (uid "
                               + std::to_string(m_owner) + ")");
                    accepted.reset();
                    complain("user " + std::to_string(peerUid),
                             "refused " + who + ": only uid " + std::to_string(m_owner)
                                 + " and root may send reports",
                             RefusedUserLogInterval);
                    continue;
                }
                if (!roomForOneMore()) {
                    const std::string reason = "too many clients (" + std::to_string(MaxClients)
                        + " connected); try again when one has left";
                    refuse(accepted, reason);
                    accepted.reset();
                    complain("too many clients", "turned a client away: " + reason,
                             ComplaintLogInterval);
                    continue;
                }
                // Each connection is a socket of its own that does not inherit the option
                // from the listener: messages sent before this are stamped when read.
                const int on = 1;
                if (setsockopt(accepted.get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0)
                    log(LogLevel::Warning,
                        errorText("a client's reports are stamped when read", errno));
                clients.push_back(std::move(accepted));
            }
        }
        if (clients.size() != clientsTold) {
            clientsTold = clients.size();
            if (m_onClients)
                m_onClients(static_cast<int>(clientsTold));
        }
    }
}

} // namespace kv
