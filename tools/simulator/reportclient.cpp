// The simulator's connection to the controller socket.
#include "tools/simulator/reportclient.h"

#include "base/errortext.h"
#include "kv330/socketpath.h"

#include <cerrno>
#include <cstring>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kv {

namespace {

std::string turnedAway(const std::string &reason)
{
    return "the program turned this client away: " + reason;
}

} // namespace

std::optional<std::string> ReportClient::connectTo(const std::string &path)
{
    return connectTo(path, getuid());
}

std::optional<std::string> ReportClient::connectTo(const std::string &path, uid_t owner)
{
    close();
    if (path.empty() || path.size() > maxSocketPathLength()) {
        m_lastError = "socket path is empty or longer than " + std::to_string(maxSocketPathLength())
            + " bytes: " + path;
        return m_lastError;
    }
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // One report per message: the library reads each message's time of sending.
    UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd) {
        m_lastError = errorText("cannot create socket", errno);
        return m_lastError;
    }
    if (connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ECONNREFUSED)
            m_lastError = "nothing listens on " + path
                + " (is the program running and its main window shown?)";
        else
            m_lastError = errorText("cannot connect to " + path, error);
        return m_lastError;
    }
    ucred peer {};
    socklen_t size = sizeof peer;
    if (getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        m_lastError = errorText("cannot tell who listens on " + path, errno);
        return m_lastError;
    }
    if (peer.uid != owner) {
        m_lastError = "the listener on " + path + " belongs to another user (uid "
            + std::to_string(peer.uid) + "); reports go only to a program of your own";
        return m_lastError;
    }
    m_fd = std::move(fd);
    m_closedUnread = false;
    m_path = path;
    m_lastError.clear();
    return std::nullopt;
}

void ReportClient::close() { m_fd.reset(); }

ReportClient::Check ReportClient::check()
{
    if (!m_fd)
        return { true, !m_closedUnread, m_lastError.empty() ? "not connected" : m_lastError };
    pollfd ready { m_fd.get(), POLLIN, 0 };
    if (poll(&ready, 1, 0) > 0 && (ready.revents & (POLLIN | POLLHUP | POLLERR))) {
        // The pending reset, if any, is the listener's word that it left messages unread.
        int error = 0;
        socklen_t size = sizeof error;
        getsockopt(m_fd.get(), SOL_SOCKET, SO_ERROR, &error, &size);
        const std::optional<std::string> refusal = takeRefusal();
        if (refusal || error != 0 || (ready.revents & (POLLHUP | POLLERR))) {
            m_closedUnread = refusal || error == ECONNRESET;
            fail(refusal ? turnedAway(*refusal) : "the program closed the connection to " + m_path);
            return { true, !m_closedUnread, m_lastError };
        }
    }
    // What the listener has not read yet is still charged to this end.
    int unread = 0;
    const bool known = ioctl(m_fd.get(), SIOCOUTQ, &unread) == 0;
    return { false, known && unread == 0, {} };
}

bool ReportClient::fail(std::string reason)
{
    m_lastError = std::move(reason);
    close();
    return false;
}

std::optional<std::string> ReportClient::takeRefusal()
{
    char buffer[4 * MaxLineLength];
    // A listener that closed with our messages unread leaves a reset, reported once and
    // before the lines it sent: those are read after it.
    bool resetSeen = false;
    for (;;) {
        const ssize_t got = recv(m_fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == ECONNRESET && !resetSeen) {
            resetSeen = true;
            continue;
        }
        if (got <= 0)
            return std::nullopt;
        if (auto reason = parseRefusal(std::string_view(buffer, static_cast<std::size_t>(got))))
            return reason;
    }
}

bool ReportClient::send(const Report &report) { return sendMessage(formatReportLine(report)); }

bool ReportClient::sendMessage(std::string_view bytes)
{
    if (!m_fd)
        return fail("not connected");
    // A message goes whole or not at all. MSG_NOSIGNAL: a listener that went away is an
    // error to report, not a SIGPIPE.
    while (::send(m_fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
        if (errno == EINTR)
            continue;
        const int error = errno;
        // This one was not sent; the earlier ones were read unless the listener reset.
        m_closedUnread = error == ECONNRESET;
        // The line a turned-away client was told waits to be read after the close.
        if (const std::optional<std::string> reason = takeRefusal()) {
            m_closedUnread = true;
            return fail(turnedAway(*reason));
        }
        return fail(errorText("the listener went away", error));
    }
    return true;
}

bool ReportClient::finish(std::chrono::milliseconds timeout)
{
    if (!m_fd)
        return fail("not connected");
    // The listener reads up to this end, then closes: every message before it was read.
    if (shutdown(m_fd.get(), SHUT_WR) != 0 && errno != ENOTCONN)
        return fail(errorText("cannot finish the connection", errno));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<std::string> refusal;
    char buffer[4 * MaxLineLength];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return fail("the listener on " + m_path + " did not confirm the reports within "
                        + std::to_string(timeout.count() / 1000) + " s");
        pollfd fd { m_fd.get(), POLLIN, 0 };
        const int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            return fail(errorText("cannot wait for the listener", errno));
        if (ready <= 0)
            continue;
        const ssize_t got = recv(m_fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            if (auto reason = parseRefusal(std::string_view(buffer, static_cast<std::size_t>(got))))
                refusal = std::move(reason);
            continue;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0 && errno == ECONNRESET && !refusal)
            refusal = takeRefusal();
        if (refusal)
            return fail(turnedAway(*refusal));
        if (got == 0) {
            close();
            return true;
        }
        // A reset: the listener closed with messages of ours still unread.
        return fail(errorText("the listener went away before reading every report", errno));
    }
}

} // namespace kv
