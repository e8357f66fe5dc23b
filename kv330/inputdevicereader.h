// Two keys or buttons of a Linux input device (evdev) as the two inputs.
#pragma once

#include "base/uniquefd.h"
#include "kv330/interruptiblethread.h"
#include "kv330/reportsinks.h"
#include "kv330/wakepipe.h"

#include <functional>
#include <optional>
#include <string>

namespace kv {

struct KeyStates
{
    bool key1 = false; // pressed
    bool key2 = false;
};

class InputDeviceReader final : public HardwareSource
{
public:
    // Reads the two keys' current states from the device; empty when it cannot (a pipe,
    // for example). Called on start and again after the kernel dropped events.
    using KeyStateQuery = std::function<std::optional<KeyStates>()>;

    // events: the device (or a pipe) delivering struct input_event records; the reader
    // owns it and reads it non-blocking. key1 and key2 are the evdev codes of input 1
    // and input 2. name labels the log messages. onEnded, when set, hears why the loop
    // ended by itself instead of the log.
    InputDeviceReader(UniqueFd events, int key1, int key2, std::string name,
                      KeyStateQuery queryKeys, ReportSink onReport, LogSink onLog,
                      EndSink onEnded = {});
    ~InputDeviceReader() override; // stops
    InputDeviceReader(const InputDeviceReader &) = delete;
    InputDeviceReader &operator=(const InputDeviceReader &) = delete;

    // Queries the keys (both released when that fails) and starts the thread, whose
    // first report is that state, stamped when read. Afterwards one report per change of
    // either key, in order, stamped with its event's own time (CLOCK_REALTIME for a
    // device opened by openInputDevice): EV_KEY value 1 presses, 0 releases, 2
    // (autorepeat) and other codes and types change nothing. After SYN_DROPPED the events
    // up to the next SYN_REPORT are skipped and the keys queried again; a change found so
    // is stamped with that SYN_REPORT's time. End of file or a read error (the device
    // unplugged) ends the thread, told to onEnded or else logged; no report is made up for
    // it. Empty result on success.
    std::optional<std::string> start();
    void stop() override;

private:
    void run(KeyStates initial);
    void log(LogLevel level, const std::string &message) const;
    void ended(LogLevel level, const std::string &reason) const;

    UniqueFd m_events;
    int m_key1;
    int m_key2;
    std::string m_name;
    KeyStateQuery m_queryKeys;
    ReportSink m_onReport;
    LogSink m_onLog;
    EndSink m_onEnded;
    WakePipe m_wake;
    InterruptibleThread m_thread;
};

} // namespace kv
