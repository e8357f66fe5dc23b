// The simulator's connection to the controller socket.
#include "tools/simulator/reportclient.h"

#include "device/socketpath.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kv {

ReportClient::~ReportClient() { close(); }

std::optional<std::string> ReportClient::connectTo(const std::string &path)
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
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_lastError = std::string("cannot create socket: ") + std::strerror(errno);
        return m_lastError;
    }
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == ENOENT || error == ECONNREFUSED)
            m_lastError = "nothing listens on " + path
                + " (is the program running and its main window shown?)";
        else
            m_lastError = "cannot connect to " + path + ": " + std::strerror(error);
        return m_lastError;
    }
    m_fd = fd;
    m_lastError.clear();
    return std::nullopt;
}

void ReportClient::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool ReportClient::send(const Report &report) { return sendRaw(formatReportLine(report)); }

bool ReportClient::sendRaw(std::string_view bytes)
{
    if (m_fd < 0) {
        m_lastError = "not connected";
        return false;
    }
    while (!bytes.empty()) {
        // MSG_NOSIGNAL: a listener that went away is an error to report, not a SIGPIPE.
        const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            m_lastError = std::string("the listener went away: ") + std::strerror(errno);
            close();
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

} // namespace kv
