// The simulator's connection to the controller socket: sends reports, one line per message,
// and learns whether the listener read them or turned the client away.
#pragma once

#include "base/uniquefd.h"
#include "kv330/reportline.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kv {

class ReportClient final
{
public:
    ReportClient() = default;
    ReportClient(const ReportClient &) = delete;
    ReportClient &operator=(const ReportClient &) = delete;

    // Connects to the listener at path, and keeps the connection only when the listener
    // runs as owner (SO_PEERCRED): reports must not go to another user's program. Empty
    // result on success, else a message for the user (for example that nothing listens).
    std::optional<std::string> connectTo(const std::string &path, uid_t owner);
    // The same for a listener of this process's user.
    std::optional<std::string> connectTo(const std::string &path);
    void close();
    bool isConnected() const { return m_fd.isValid(); }

    // Sends one message, blocking while the listener's queue is full. False (and closed)
    // when the listener went away or turned this client away; lastError() says which, with
    // the listener's reason.
    bool send(const Report &report);
    bool sendMessage(std::string_view bytes);

    // Says that nothing more comes, and waits until the listener has read every message sent
    // (it then closes its end) or turned the client away, at most timeout. True when every
    // message was read; else false with the reason in lastError(). Closes either way.
    bool finish(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // How the connection is, without waiting: lost (the listener closed it, ended, or turned
    // this client away; then closed here too, with the reason), and whether every message
    // sent so far is known to have been read. A listener that closed with messages unread
    // resets the connection; one that read them all simply closes it.
    struct Check
    {
        bool lost = false;
        bool allRead = false;
        std::string reason;
    };
    Check check();

    // The reason of the last failure.
    const std::string &lastError() const { return m_lastError; }

private:
    // The listener's reason for turning this client away, when its line is waiting.
    std::optional<std::string> takeRefusal();
    bool fail(std::string reason);

    UniqueFd m_fd;
    bool m_closedUnread = false; // the connection ended with messages of ours unread
    std::string m_path;
    std::string m_lastError;
};

} // namespace kv
