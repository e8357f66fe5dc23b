// Two keys or buttons of a Linux input device as the two inputs.
#include "kv330/inputdevicereader.h"

#include "base/errortext.h"
#include "core/wallclock.h"

#include <linux/input.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kv {

namespace {

// A pressed key gives 1 and a released one 0, so key1 held and key2 not gives { 1, 0 }.
Report reportOf(const KeyStates &keys) { return Report { keys.key1 ? 1 : 0, keys.key2 ? 1 : 0 }; }

// The kernel's time of the event, not the time the thread read it.
timespec stampOf(const input_event &event)
{
    timespec stamp {};
    stamp.tv_sec = static_cast<time_t>(event.input_event_sec);
    // Microseconds become nanoseconds: 250000 us becomes 250000000 ns.
    stamp.tv_nsec = static_cast<long>(event.input_event_usec) * 1000;
    return stamp;
}

} // namespace

// The thread's stop callback writes the wake pipe, which run() polls alongside the device so that
// stop() can end a blocked poll().
InputDeviceReader::InputDeviceReader(UniqueFd events, int key1, int key2, std::string name,
                                     KeyStateQuery queryKeys, ReportSink onReport, LogSink onLog,
                                     EndSink onEnded)
    : m_events(std::move(events))
    , m_key1(key1)
    , m_key2(key2)
    , m_name(std::move(name))
    , m_queryKeys(std::move(queryKeys))
    , m_onReport(std::move(onReport))
    , m_onLog(std::move(onLog))
    , m_onEnded(std::move(onEnded))
    , m_thread([this] { m_wake.wake(); })
{
}

InputDeviceReader::~InputDeviceReader() { stop(); }

void InputDeviceReader::log(LogLevel level, const std::string &message) const
{
    if (m_onLog)
        m_onLog(level, "input device " + m_name + ": " + message);
}

// When onEnded is set it replaces the log message, and the level is used only for the log.
void InputDeviceReader::ended(LogLevel level, const std::string &reason) const
{
    if (m_onEnded)
        m_onEnded(reason);
    else
        log(level, reason + "; inputs stopped");
}

std::optional<std::string> InputDeviceReader::start()
{
    // A second start() while the thread runs is refused without touching the descriptor.
    if (m_thread.isRunning())
        return "already running";
    if (!m_events)
        return "no device";
    // Non-blocking, so a poll() wake-up without data (or a spurious one) never blocks the
    // thread where stop() cannot reach it.
    const int flags = fcntl(m_events.get(), F_GETFL);
    if (flags < 0 || fcntl(m_events.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        const std::string reason = errorText("cannot make non-blocking", errno);
        log(LogLevel::Error, reason);
        return reason;
    }
    // open() returns an errno value, and zero on success.
    if (const int error = m_wake.open()) {
        const std::string reason = errorText("cannot create wake-up pipe", error);
        log(LogLevel::Error, reason);
        return reason;
    }

    KeyStates initial;
    // No query (a FIFO) or a failed one leaves initial at both released.
    if (const std::optional<KeyStates> keys = m_queryKeys ? m_queryKeys() : std::nullopt)
        initial = *keys;
    else
        log(LogLevel::Info, "cannot read the keys' states; taking both as released");
    // initial is captured by value, so the thread starts from the state read here.
    m_thread.start([this, initial] { run(initial); });
    return std::nullopt;
}

void InputDeviceReader::stop() { m_thread.stop(); }

void InputDeviceReader::run(KeyStates initial)
{
    // keys is the thread's own view of both inputs, and only run() and handle() change it.
    KeyStates keys = initial;
    auto report = [this](const KeyStates &state, const timespec &stamp) {
        if (m_onReport)
            m_onReport(reportOf(state), stamp);
    };
    // The first report tells the program what is held at start, pressed or not.
    report(keys, systemRealTime());

    constexpr std::size_t RecordSize = sizeof(input_event);
    std::vector<unsigned char> pending; // bytes of a record split across reads
    unsigned char buffer[64 * sizeof(input_event)];
    // This is set by SYN_DROPPED and stays set until the next SYN_REPORT.
    bool skippingDropped = false;

    auto handle = [&](const input_event &event) {
        if (skippingDropped) {
            if (event.type != EV_SYN || event.code != SYN_REPORT)
                return;
            skippingDropped = false;
            if (const std::optional<KeyStates> now = m_queryKeys ? m_queryKeys() : std::nullopt) {
                // A report is made only when the re-read state differs from keys, so nothing is
                // sent if no change was lost.
                if (now->key1 != keys.key1 || now->key2 != keys.key2) {
                    keys = *now;
                    report(keys, stampOf(event));
                }
            } else {
                log(LogLevel::Warning, "cannot re-read the keys after dropped events");
            }
            return;
        }
        if (event.type == EV_SYN && event.code == SYN_DROPPED) {
            // The kernel's buffer overflowed: what follows up to the next SYN_REPORT is
            // incomplete, and the device's own key state is the truth.
            log(LogLevel::Warning, "the system dropped events; re-reading the keys");
            skippingDropped = true;
            return;
        }
        // Value 2 (autorepeat) and other values are ignored, as are all non-key events.
        if (event.type != EV_KEY || (event.value != 0 && event.value != 1))
            return;
        const bool pressed = event.value == 1;
        KeyStates next = keys;
        // If key1 and key2 are the same code, only input 1 follows it.
        if (event.code == m_key1)
            next.key1 = pressed;
        else if (event.code == m_key2)
            next.key2 = pressed;
        else
            return;
        // A press of a key already held, such as one repeated after a re-read, sends no report.
        if (next.key1 != keys.key1 || next.key2 != keys.key2) {
            keys = next;
            report(keys, stampOf(event));
        }
    };

    for (;;) {
        // The array is rebuilt each pass because poll() overwrites revents.
        pollfd fds[2] = { { m_wake.readFd(), POLLIN, 0 }, { m_events.get(), POLLIN, 0 } };
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            ended(LogLevel::Error, errorText("poll failed", errno));
            return;
        }
        // The wake pipe is checked first, so stop() ends the loop with no report made, even while
        // device data is waiting.
        if (fds[0].revents != 0)
            return;
        if (fds[1].revents == 0)
            continue;
        // Each read takes at most 64 records, and the remainder waits for the next poll().
        const ssize_t got = read(m_events.get(), buffer, sizeof buffer);
        if (got < 0) {
            // EAGAIN means the non-blocking descriptor had nothing after all.
            if (errno == EAGAIN || errno == EINTR)
                continue;
            ended(LogLevel::Error, errorText("read failed", errno));
            return;
        }
        // Zero bytes is end of file, as when a FIFO's writer has closed.
        if (got == 0) {
            std::string reason = "end of file";
            if (!pending.empty())
                reason += " (" + std::to_string(pending.size())
                    + " bytes of an unfinished event ignored)";
            ended(LogLevel::Warning, reason);
            return;
        }
        pending.insert(pending.end(), buffer, buffer + got);
        std::size_t offset = 0;
        // Only whole records are handled: with 24-byte records, a pending buffer of 50 bytes
        // handles two and leaves 2 for the next read.
        for (; offset + RecordSize <= pending.size(); offset += RecordSize) {
            input_event event {};
            std::memcpy(&event, pending.data() + offset, RecordSize);
            handle(event);
        }
        // The handled bytes are dropped, keeping the start of a split record.
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(offset));
    }
}

} // namespace kv
