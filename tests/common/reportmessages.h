// Sending report text to the controller socket as a client does: one message per line.
#pragma once

#include "tools/simulator/reportclient.h"

#include <string_view>

namespace kv::test {

// Sends each line of text, its newline included, as a message of its own; a last line
// without a newline is sent as it is. False when a send failed.
inline bool sendLines(kv::ReportClient &client, std::string_view text)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        if (!client.sendMessage(text.substr(0, length)))
            return false;
        text.remove_prefix(length);
    }
    return true;
}

} // namespace kv::test
