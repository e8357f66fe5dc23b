// The simulator's connection to the controller socket: sends reports, one line per message.
#pragma once

#include "device/reportline.h"

#include <optional>
#include <string>
#include <string_view>

namespace kv {

class ReportClient final
{
public:
    ReportClient() = default;
    ~ReportClient(); // closes
    ReportClient(const ReportClient &) = delete;
    ReportClient &operator=(const ReportClient &) = delete;

    // Connects to the listener at path. Empty result on success, else a message for the
    // user (for example that nothing listens there).
    std::optional<std::string> connectTo(const std::string &path);
    void close();
    bool isConnected() const { return m_fd >= 0; }

    // Sends one message, blocking while the listener's queue is full. False (and closed)
    // when the listener went away.
    bool send(const Report &report);
    bool sendMessage(std::string_view bytes);

    // The reason of the last failure.
    const std::string &lastError() const { return m_lastError; }

private:
    int m_fd = -1;
    std::string m_lastError;
};

} // namespace kv
