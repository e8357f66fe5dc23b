// Records as an input event device delivers them, for the readers fed through a pipe or
// a FIFO.
#pragma once

#include "base/uniquefd.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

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

// A device plugged in on the FIFO at path: opening it for writing waits until the reader has
// it open, then the records are written. An invalid descriptor when either fails; keeping the
// returned one open keeps the device plugged in.
inline UniqueFd plugInDevice(const std::string &path, const std::vector<input_event> &records)
{
    UniqueFd writer(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    const std::string bytes = bytesOf(records);
    if (writer
        && ::write(writer.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        writer.reset();
    return writer;
}

} // namespace kv::test
