// Records as an input event device delivers them, for the readers fed through a pipe or
// a FIFO.
#pragma once

#include <linux/input.h>

#include <cstring>
#include <string>
#include <vector>

namespace kv::test {

inline input_event deviceEvent(unsigned short type, unsigned short code, int value)
{
    input_event record {};
    record.type = type;
    record.code = code;
    record.value = value;
    return record;
}
inline input_event keyEvent(unsigned short code, int value)
{
    return deviceEvent(EV_KEY, code, value);
}
inline input_event synReport() { return deviceEvent(EV_SYN, SYN_REPORT, 0); }

// The record with the time the kernel gave it.
inline input_event stampedAt(input_event record, long seconds, long microseconds)
{
    record.input_event_sec = seconds;
    record.input_event_usec = microseconds;
    return record;
}

// The records' bytes as the device would write them.
inline std::string bytesOf(const std::vector<input_event> &events)
{
    std::string bytes(events.size() * sizeof(input_event), '\0');
    if (!events.empty())
        std::memcpy(bytes.data(), events.data(), bytes.size());
    return bytes;
}

} // namespace kv::test
