// Opens the device the configuration names and starts its reader, and keeps it open.
#pragma once

#include "kv330/reopeningsource.h"
#include "kv330/reportsinks.h"
#include "kv330/sourceconfig.h"

#include <memory>
#include <string>

namespace kv {

// One attempt: opens the serial port or input device of config and starts its reader with
// the sinks (called on the reader's thread). A refused grab only warns through onLog.
// Nothing (and no error) for SourceKind::Socket.
OpenAttempt openHardwareSource(const SourceConfig &config, ReportSink onReport, LogSink onLog,
                               EndSink onEnded);

// The status's source and place of config's device.
LinkStatus::Source linkSourceOf(const SourceConfig &config);
std::string placeOf(const SourceConfig &config);

// The sinks of a kept device: see ReopeningSource.
struct HardwareSinks
{
    ReportSink onStartingState;
    ReportSink onReport;
    LogSink onLog;
    StatusSink onStatus;
};

// The device of config (not SourceKind::Socket), opened now and reopened whenever it comes
// back; started already (see ReopeningSource::start).
std::unique_ptr<ReopeningSource> keepHardwareSource(const SourceConfig &config, HardwareSinks sinks,
                                                    std::chrono::milliseconds retryInterval
                                                    = ReopeningSource::RetryInterval);

} // namespace kv
