// Opens the device the configuration names and starts its reader, and keeps it open.
#include "kv330/hardwaresource.h"

#include "kv330/evdevdevice.h"
#include "kv330/inputdevicereader.h"
#include "kv330/serialport.h"
#include "kv330/serialreader.h"

#include <utility>

namespace kv {

namespace {

// On failure the attempt carries only error and lasting. On success it carries source, detail and
// description, with detail reused inside description.
OpenAttempt openSerial(const SourceConfig &config, ReportSink onReport, LogSink onLog,
                       EndSink onEnded)
{
    OpenAttempt attempt;
    SerialPort::Opened opened = SerialPort::open(config.serialDevice);
    if (!opened.port) {
        attempt.error = opened.error;
        attempt.lasting = opened.lasting;
        return attempt;
    }
    auto reader = std::make_unique<SerialReader>(
        std::move(opened.port), config.serialDevice, config.invertCts, config.invertDsr,
        std::move(onReport), std::move(onLog), std::move(onEnded));
    // A reader that fails to start leaves lasting false, so the failure counts as one that may
    // pass; the reader is destroyed when this returns.
    if (const auto error = reader->start()) {
        attempt.error = "serial port " + config.serialDevice + ": " + *error;
        return attempt;
    }
    attempt.source = std::move(reader);
    // With invertCts true and invertDsr false this gives "input 1 = CTS inverted, input 2 = DSR".
    attempt.detail = std::string("input 1 = CTS") + (config.invertCts ? " inverted" : "")
        + ", input 2 = DSR" + (config.invertDsr ? " inverted" : "");
    attempt.description
        = "inputs from serial port " + config.serialDevice + " (" + attempt.detail + ")";
    return attempt;
}

OpenAttempt openInput(const SourceConfig &config, ReportSink onReport, LogSink onLog,
                      EndSink onEnded)
{
    OpenAttempt attempt;
    OpenedInputDevice opened = openInputDevice(config.inputDevice);
    if (!opened.fd) {
        attempt.error = opened.error;
        attempt.lasting = opened.lasting;
        return attempt;
    }
    std::string grabNote;
    // Only a character device is grabbed, since a FIFO takes no ioctls. A refused grab still opens
    // the source, only without the ", grabbed" note.
    if (config.inputGrab && opened.isDevice) {
        if (const auto error = grabInputDevice(opened.fd.get())) {
            if (onLog)
                onLog(LogLevel::Warning,
                      "input device " + config.inputDevice + ": cannot grab it (" + *error
                          + "); its keys also reach other programs");
        } else {
            grabNote = ", grabbed";
        }
    }
    InputDeviceReader::KeyStateQuery query;
    // The query stays empty for a FIFO, so the reader takes both keys as released at start and
    // cannot re-read them after dropped events.
    if (opened.isDevice) {
        // The reader owns the descriptor for as long as it calls the query.
        query = [fd = opened.fd.get(), key1 = config.inputKey1, key2 = config.inputKey2] {
            return queryInputKeys(fd, key1, key2);
        };
    }
    // The lambda above captured the descriptor's number before opened.fd is moved into the reader
    // here.
    auto reader = std::make_unique<InputDeviceReader>(
        std::move(opened.fd), config.inputKey1, config.inputKey2, config.inputDevice,
        std::move(query), std::move(onReport), std::move(onLog), std::move(onEnded));
    if (const auto error = reader->start()) {
        attempt.error = "input device " + config.inputDevice + ": " + *error;
        return attempt;
    }
    attempt.source = std::move(reader);
    // Codes 30 and 48 with a grab give "input 1 = code 30, input 2 = code 48, grabbed".
    attempt.detail = "input 1 = code " + std::to_string(config.inputKey1) + ", input 2 = code "
        + std::to_string(config.inputKey2) + grabNote;
    attempt.description
        = "inputs from input device " + config.inputDevice + " (" + attempt.detail + ")";
    return attempt;
}

} // namespace

OpenAttempt openHardwareSource(const SourceConfig &config, ReportSink onReport, LogSink onLog,
                               EndSink onEnded)
{
    // SourceKind::Socket, and any value not listed, fall through to an empty attempt with no
    // source and no error.
    switch (config.source) {
    case SourceKind::Serial:
        return openSerial(config, std::move(onReport), std::move(onLog), std::move(onEnded));
    case SourceKind::Input:
        return openInput(config, std::move(onReport), std::move(onLog), std::move(onEnded));
    case SourceKind::Socket:
        break;
    }
    return {};
}

LinkStatus::Source linkSourceOf(const SourceConfig &config)
{
    switch (config.source) {
    case SourceKind::Serial:
        return LinkStatus::Source::Serial;
    case SourceKind::Input:
        return LinkStatus::Source::InputDevice;
    case SourceKind::Socket:
        break;
    }
    // Socket and any unlisted kind give the socket source.
    return LinkStatus::Source::Socket;
}

std::string placeOf(const SourceConfig &config)
{
    switch (config.source) {
    case SourceKind::Serial:
        return config.serialDevice;
    case SourceKind::Input:
        return config.inputDevice;
    case SourceKind::Socket:
        break;
    }
    // The place is empty for SourceKind::Socket and any unlisted kind.
    return {};
}

std::unique_ptr<ReopeningSource> keepHardwareSource(const SourceConfig &config, HardwareSinks sinks,
                                                    std::chrono::milliseconds retryInterval)
{
    // readerLog is copied out before sinks.onLog is moved into the ReopeningSource, so the readers
    // and the source log to the same sink.
    LogSink readerLog = sinks.onLog;
    auto source = std::make_unique<ReopeningSource>(
        linkSourceOf(config), placeOf(config),
        [config, readerLog](ReportSink onReport, EndSink onEnded) {
            return openHardwareSource(config, std::move(onReport), readerLog, std::move(onEnded));
        },
        std::move(sinks.onStartingState), std::move(sinks.onReport), std::move(sinks.onLog),
        std::move(sinks.onStatus), retryInterval);
    // The source is started before it is returned, so callers get a running source.
    source->start();
    return source;
}

} // namespace kv
