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
    // One report per message: the library reads each message's time of sending.
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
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

bool ReportClient::send(const Report &report) { return sendMessage(formatReportLine(report)); }

bool ReportClient::sendMessage(std::string_view bytes)
{
    if (m_fd < 0) {
        m_lastError = "not connected";
        return false;
    }
    // A message goes whole or not at all. MSG_NOSIGNAL: a listener that went away is an
    // error to report, not a SIGPIPE.
    while (::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
        if (errno == EINTR)
            continue;
        m_lastError = std::string("the listener went away: ") + std::strerror(errno);
        close();
        return false;
    }
    return true;
}

} // namespace kv
