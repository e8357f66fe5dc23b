// The real modem status lines of a serial port (Linux ioctls), for SerialReader.
#pragma once

#include "base/uniquefd.h"
#include "kv330/serialreader.h"

#include <atomic>
#include <memory>
#include <pthread.h>
#include <string>

namespace kv {

// Waits with TIOCMIWAIT on CTS|DSR and reads with TIOCMGET. TIOCMIWAIT cannot be
// woken by closing the descriptor (the ioctl holds the file), so cancel() interrupts the
// waiting thread with a signal: the library installs a do-nothing handler for
// wakeSignal() (without SA_RESTART) and cancel() sends it to the waiter every few
// milliseconds until the wait has returned, which also covers a signal that arrives just
// before the ioctl starts sleeping.
class SerialPort final : public ModemStatusSource
{
public:
    struct Opened
    {
        std::unique_ptr<SerialPort> port; // null on failure
        std::string error;
        // The failure will not go away by trying again: the path is no serial port with
        // modem lines, or the wake-up signal is taken. Otherwise (not there, no access yet,
        // going away) the port may be opened later.
        bool lasting = false;
    };

    // Opens path without becoming its controlling terminal and without waiting for
    // carrier, checks that it has modem lines and raises RTS and DTR to supply the
    // switches. Fails when the wake-up signal is taken by someone else.
    static Opened open(const std::string &path);

    // The realtime signal used to interrupt the wait.
    static int wakeSignal();

    Wait waitForChange(timespec &changedAt) override;
    std::optional<ModemLines> readLines() override;
    void cancel() override;
    std::string lastError() const override { return m_error; }

private:
    explicit SerialPort(UniqueFd fd);

    UniqueFd m_fd;
    std::string m_error;
    std::atomic<bool> m_cancelled { false };
    std::atomic<bool> m_waiting { false };
    std::atomic<pthread_t> m_waiter {};
};

} // namespace kv
