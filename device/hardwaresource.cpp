// Opens the device the configuration names and starts its reader.
#include "device/hardwaresource.h"

#include "device/evdevdevice.h"
#include "device/inputdevicereader.h"
#include "device/serialport.h"
#include "device/serialreader.h"

#include <utility>

namespace kv {

namespace {

// Opens the serial port and passes the port and both inversion flags to a SerialReader. An open
// failure returns the opener's message unchanged. A start failure is prefixed with "serial port
// <path>: ". The reader takes the port, so started.source is the only owner once it is set.
StartedSource startSerial(const SourceConfig &config, ReportSink onReport, LogSink onLog)
{
    StartedSource started;
    SerialPort::Opened opened = SerialPort::open(config.serialDevice);
    if (!opened.port) {
        started.error = opened.error;
        return started;
    }
    auto reader = std::make_unique<SerialReader>(std::move(opened.port), config.serialDevice,
                                                 config.invertCts, config.invertDsr,
                                                 std::move(onReport), std::move(onLog));
    if (const auto error = reader->start()) {
        started.error = "serial port " + config.serialDevice + ": " + *error;
        return started;
    }
    started.source = std::move(reader);
    // With only invertCts set this reads "inputs from serial port P (input 1 = CTS inverted, input
    // 2 = DSR)", where P is config.serialDevice.
    started.description = "inputs from serial port " + config.serialDevice + " (input 1 = CTS"
        + (config.invertCts ? " inverted" : "") + ", input 2 = DSR"
        + (config.invertDsr ? " inverted" : "") + ")";
    return started;
}

// A grab is tried only when the configuration asks for it and opened.isDevice is true. A refused
// grab only logs a warning and leaves grabNote empty, so the description lacks ", grabbed" and
// startup goes on.
StartedSource startInput(const SourceConfig &config, ReportSink onReport, LogSink onLog)
{
    StartedSource started;
    OpenedInputDevice opened = openInputDevice(config.inputDevice);
    if (!opened.fd) {
        started.error = opened.error;
        return started;
    }
    std::string grabNote;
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
    // When the opened path is not a device, query stays empty and the reader is built without a
    // key-state query.
    if (opened.isDevice) {
        // The reader owns the descriptor for as long as it calls the query.
        query = [fd = opened.fd.get(), key1 = config.inputKey1, key2 = config.inputKey2] {
            return queryInputKeys(fd, key1, key2);
        };
    }
    auto reader = std::make_unique<InputDeviceReader>(
        std::move(opened.fd), config.inputKey1, config.inputKey2, config.inputDevice,
        std::move(query), std::move(onReport), std::move(onLog));
    if (const auto error = reader->start()) {
        started.error = "input device " + config.inputDevice + ": " + *error;
        return started;
    }
    started.source = std::move(reader);
    // With inputKey1 30, inputKey2 48 and a successful grab this reads "inputs from input device P
    // (input 1 = code 30, input 2 = code 48, grabbed)".
    started.description = "inputs from input device " + config.inputDevice + " (input 1 = code "
        + std::to_string(config.inputKey1) + ", input 2 = code " + std::to_string(config.inputKey2)
        + grabNote + ")";
    return started;
}

} // namespace

StartedSource startHardwareSource(const SourceConfig &config, ReportSink onReport, LogSink onLog)
{
    // Socket, and any value not listed, ends in an empty StartedSource with no source and no
    // error. The caller takes that as nothing to start, not as a failure.
    switch (config.source) {
    case SourceKind::Serial:
        return startSerial(config, std::move(onReport), std::move(onLog));
    case SourceKind::Input:
        return startInput(config, std::move(onReport), std::move(onLog));
    case SourceKind::Socket:
        break;
    }
    return {};
}

} // namespace kv
