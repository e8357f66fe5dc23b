// The controller library's report listener.
#include "device/reportserver.h"

#include "core/errortext.h"
#include "device/socketpath.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kv {

namespace {

// Rejects an empty path or one longer than maxSocketPathLength(). That check bounds the copy of
// size() + 1 bytes, which includes the terminating null, into sun_path.
std::optional<sockaddr_un> addressOf(const std::string &path)
{
    if (path.empty() || path.size() > maxSocketPathLength())
        return std::nullopt;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// True when something accepts connections on the socket file at path.
bool someoneListens(const sockaddr_un &address)
{
    // If the probe socket cannot be created, this counts as nobody listening, so start() goes on
    // to replace the file.
    const UniqueFd probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!probe)
        return false;
    return connect(probe.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
}

} // namespace

// Per-connection state that lets a line be split across several reads.
struct ReportServer::Client
{
    UniqueFd fd;
    std::string pending; // the started line, without its newline
    bool discarding = false; // skipping an oversized line up to its newline
};

// m_thread is given a callback that writes to m_wake. run() leaves its loop as soon as the wake
// descriptor polls readable.
ReportServer::ReportServer(ReportSink onReport, LogSink onLog)
    : m_onReport(std::move(onReport))
    , m_onLog(std::move(onLog))
    , m_thread([this] { m_wake.wake(); })
{
}

ReportServer::~ReportServer() { stop(); }

void ReportServer::log(LogLevel level, const std::string &message) const
{
    if (m_onLog)
        m_onLog(level, message);
}

std::optional<std::string> ReportServer::start(const std::string &path)
{
    // Every failure passes through here: it drops any listen socket, logs the reason as an error
    // and returns the same text to the caller.
    auto fail = [this](std::string reason) -> std::optional<std::string> {
        m_listenFd.reset();
        log(LogLevel::Error, reason);
        return reason;
    };
    // A second start() on a running server fails; it never rebinds.
    if (isRunning())
        return fail("report listener already running on " + m_path);
    const std::optional<sockaddr_un> address = addressOf(path);
    if (!address)
        return fail("socket path is empty or longer than " + std::to_string(maxSocketPathLength())
                    + " bytes: " + path);

    struct stat existing
    { };
    // lstat() does not follow a symlink at path. A non-socket file is refused. A socket someone
    // still listens on is refused. A dead one is unlinked, and ENOENT is tolerated in case it
    // vanished meanwhile.
    if (lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode))
            return fail(path + " exists and is not a socket; not replacing it");
        if (someoneListens(*address))
            return fail("another program already listens on " + path);
        if (unlink(path.c_str()) != 0 && errno != ENOENT)
            return fail(errorText("cannot remove stale socket " + path, errno));
        log(LogLevel::Info, "replaced stale socket " + path);
    }

    m_listenFd.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!m_listenFd)
        return fail(errorText("cannot create socket", errno));
    if (bind(m_listenFd.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0)
        return fail(errorText("cannot bind " + path, errno));
    // Restrict before listen(): until then nobody can connect, so no other user slips in.
    if (chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0) {
        // errno is saved because the unlink() below may overwrite it.
        const int error = errno;
        unlink(path.c_str());
        return fail(errorText("cannot restrict " + path, error));
    }
    struct stat bound
    { };
    // The file's device and inode are recorded so stop() removes only this file, not one another
    // server bound later.
    if (stat(path.c_str(), &bound) == 0) {
        m_device = bound.st_dev;
        m_inode = bound.st_ino;
    }
    // bind() created the socket file, so each failure from here on unlinks it before returning.
    if (listen(m_listenFd.get(), SOMAXCONN) != 0) {
        const int error = errno;
        unlink(path.c_str());
        return fail(errorText("cannot listen on " + path, error));
    }
    if (const int error = m_wake.open()) {
        unlink(path.c_str());
        return fail(errorText("cannot create wake-up pipe", error));
    }
    // m_path is set only on success; stop() uses it to find the file.
    m_path = path;
    m_thread.start([this] { run(); });
    log(LogLevel::Info, "listening on " + path);
    return std::nullopt;
}

void ReportServer::stop()
{
    // The thread is stopped before the wake pipe and listen socket are closed, because run() polls
    // both.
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
}

void ReportServer::run()
{
    std::vector<Client> clients;
    std::vector<pollfd> fds;
    char buffer[4096];

    // A Report goes to m_onReport and a Malformed line is logged. Any other kind of parsed line is
    // passed over silently.
    auto handleLine = [this](std::string_view line) {
        const ParsedLine parsed = parseReportLine(line);
        if (parsed.kind == ParsedLine::Kind::Report) {
            if (m_onReport)
                m_onReport(parsed.report);
        } else if (parsed.kind == ParsedLine::Kind::Malformed) {
            log(LogLevel::Warning, "ignored report line: " + parsed.reason);
        }
    };

    // Splits what a client sent into lines; keeps the unfinished rest for later.
    auto consume = [&](Client &client, std::string_view data) {
        // For example, pending "1 " with data "0\n2" handles "1 0" and clears pending. The
        // leftover "2" has no newline, so it becomes the new pending.
        while (!data.empty()) {
            const std::size_t newline = data.find('\n');
            const std::string_view piece = data.substr(0, newline);
            if (client.discarding) {
                if (newline == std::string_view::npos)
                    return;
                client.discarding = false;
            } else if (client.pending.size() + piece.size() > MaxLineLength) {
                log(LogLevel::Warning,
                    "ignored report line: longer than " + std::to_string(MaxLineLength) + " bytes");
                client.pending.clear();
                if (newline == std::string_view::npos) {
                    client.discarding = true;
                    return;
                }
            } else if (newline == std::string_view::npos) {
                client.pending.append(piece);
                return;
            } else if (client.pending.empty()) {
                handleLine(piece);
            } else {
                client.pending.append(piece);
                handleLine(client.pending);
                client.pending.clear();
            }
            // Each branch without a newline has returned by now, so newline + 1 is a valid length.
            data.remove_prefix(newline + 1);
        }
    };

    for (;;) {
        fds.clear();
        // Entry 0 is the wake pipe, entry 1 is the listener and entry i + 2 is clients[i]; the
        // indexing below relies on this layout.
        fds.push_back({ m_wake.readFd(), POLLIN, 0 });
        fds.push_back({ m_listenFd.get(), POLLIN, 0 });
        for (const Client &client : clients)
            fds.push_back({ client.fd.get(), POLLIN, 0 });
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            log(LogLevel::Error, errorText("poll failed", errno));
            break;
        }
        // A wake-up ends the loop before any client is served. Clients are then dropped with
        // run()'s locals, and their unfinished lines are not logged.
        if (fds[0].revents != 0)
            break;

        // Clients first, in their order, so one busy client cannot starve the rest.
        std::vector<std::size_t> closed;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            // clients has not changed since fds was built, so the indices still line up.
            const short events = fds[i + 2].revents;
            if (events == 0)
                continue;
            Client &client = clients[i];
            bool open = true;
            if (events & POLLIN) {
                // One read per round keeps the clients taking turns.
                const ssize_t got = read(client.fd.get(), buffer, sizeof buffer);
                // A failed read with EAGAIN or EINTR keeps the client; any other error, or end of
                // file, drops it.
                if (got > 0)
                    consume(client, std::string_view(buffer, static_cast<std::size_t>(got)));
                else if (got == 0 || (errno != EAGAIN && errno != EINTR))
                    open = false;
            } else {
                // Events without POLLIN (hang-up or error) close the client straight away.
                open = false; // hang-up or error with nothing left to read
            }
            if (!open) {
                if (!client.pending.empty())
                    log(LogLevel::Warning, "ignored unfinished report line at disconnect");
                closed.push_back(i);
            }
        }
        // Erasing from the back keeps the lower indices still in closed valid.
        for (auto it = closed.rbegin(); it != closed.rend(); ++it)
            clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(*it));

        // New clients are added after the client pass, so their descriptors join the poll set on
        // the next round.
        if (fds[1].revents & POLLIN) {
            for (;;) {
                UniqueFd accepted(
                    accept4(m_listenFd.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
                // The listener is non-blocking, so the loop accepts until EAGAIN and empties the
                // backlog in one round.
                if (!accepted) {
                    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                        log(LogLevel::Warning, errorText("cannot accept client", errno));
                    if (errno == EINTR)
                        continue;
                    break;
                }
                // An accepted connection over MaxClients is not kept, and accepting goes on so the
                // rest of the backlog is still drained.
                if (clients.size() >= static_cast<std::size_t>(MaxClients)) {
                    log(LogLevel::Warning, "refused a client: too many clients");
                    continue;
                }
                // A new client starts with no pending text and is not discarding.
                clients.push_back(Client { std::move(accepted), {}, false });
            }
        }
    }
}

} // namespace kv
