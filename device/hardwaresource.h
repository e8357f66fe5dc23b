// Opens the device the configuration names and starts its reader.
#pragma once

#include "device/reportsinks.h"
#include "device/sourceconfig.h"

#include <memory>
#include <string>

namespace kv {

struct StartedSource
{
    std::unique_ptr<HardwareSource> source; // null when none was started
    std::string description; // what runs, for the log, when source is set
    std::string error; // why it could not start, when the configuration wanted one
};

// Nothing (and no error) for SourceKind::Socket. Otherwise opens the serial port or input
// device, starts its reader with the sinks (called on the reader's thread) and returns
// it running, or the reason it failed. A refused grab only warns through onLog.
StartedSource startHardwareSource(const SourceConfig &config, ReportSink onReport, LogSink onLog);

} // namespace kv
