// Where a report source hands its reports and diagnostics.
#pragma once

#include "core/linkstatus.h"
#include "kv330/reportline.h"

#include <ctime>
#include <functional>
#include <string>

namespace kv {

enum class LogLevel : int { Debug = 0, Info = 1, Warning = 2, Error = 3 };

// Both run on the source's own thread and must not block for long. stamp: when the change
// happened, on the system's real-time clock (CLOCK_REALTIME), as near the edge as the source
// can tell (the kernel's stamp where there is one), never when this thread got round to it.
using ReportSink = std::function<void(const Report &report, const timespec &stamp)>;
using LogSink = std::function<void(LogLevel level, const std::string &message)>;
// A reader's loop ended by itself, on the reader's thread: the device failed or went away
// (reason in plain words). Called at most once per start, never because of stop().
using EndSink = std::function<void(const std::string &reason)>;
// A source's whole status after each change, in order, on whichever thread changed it.
using StatusSink = std::function<void(const LinkStatus &status)>;

// A report source that reads a device on a thread of its own.
class HardwareSource
{
public:
    virtual ~HardwareSource() = default;
    // Stops the thread and closes the device. Safe to call more than once; not from a sink.
    virtual void stop() = 0;
};

} // namespace kv
