// Where a report source hands its reports and diagnostics.
#pragma once

#include "device/reportline.h"

#include <functional>
#include <string>

namespace kv {

enum class LogLevel : int { Debug = 0, Info = 1, Warning = 2, Error = 3 };

// Both run on the source's own thread and must not block for long.
using ReportSink = std::function<void(const Report &report)>;
using LogSink = std::function<void(LogLevel level, const std::string &message)>;

// A report source that reads a device on a thread of its own.
class HardwareSource
{
public:
    virtual ~HardwareSource() = default;
    // Stops the thread and closes the device. Safe to call more than once; not from a sink.
    virtual void stop() = 0;
};

} // namespace kv
