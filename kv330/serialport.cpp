// The real modem status lines of a serial port.
#include "kv330/serialport.h"

#include "base/errortext.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>

namespace kv {

namespace {

void ignoreWakeSignal(int) { }

// An ioctl the device does not know: it is some other kind of file, now and later.
bool isWrongKind(int error) { return error == ENOTTY || error == EINVAL; }

// Installs the handler once; false when another part of the process owns the signal.
bool claimWakeSignal()
{
    static std::once_flag once;
    static bool claimed = false;
    std::call_once(once, [] {
        struct sigaction current
        { };
        if (sigaction(SerialPort::wakeSignal(), nullptr, &current) != 0)
            return;
        if (current.sa_handler != SIG_DFL && current.sa_handler != &ignoreWakeSignal)
            return;
        struct sigaction action
        { };
        action.sa_handler = &ignoreWakeSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the ioctl must return EINTR
        claimed = sigaction(SerialPort::wakeSignal(), &action, nullptr) == 0;
    });
    return claimed;
}

} // namespace

int SerialPort::wakeSignal()
{
    // Above the realtime signals glibc and Qt are known to take.
    return SIGRTMIN + 5;
}

SerialPort::SerialPort(UniqueFd fd)
    : m_fd(std::move(fd))
{
}

SerialPort::Opened SerialPort::open(const std::string &path)
{
    Opened result;
    // O_NONBLOCK: without CLOCAL, a blocking open would wait for a carrier forever.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        result.error = errorText("cannot open " + path, errno);
        return result;
    }
    struct stat info
    { };
    if (fstat(fd.get(), &info) != 0) {
        result.error = errorText("cannot examine " + path, errno);
        return result;
    }
    if (!S_ISCHR(info.st_mode)) {
        result.error = path + " is not a serial port (not a character device)";
        result.lasting = true;
        return result;
    }
    int lines = 0;
    if (ioctl(fd.get(), TIOCMGET, &lines) != 0) {
        result.lasting = isWrongKind(errno);
        result.error = errorText(path + " has no modem lines", errno);
        return result;
    }
    const int supply = TIOCM_RTS | TIOCM_DTR;
    if (ioctl(fd.get(), TIOCMBIS, &supply) != 0) {
        result.lasting = isWrongKind(errno);
        result.error = errorText("cannot raise RTS and DTR on " + path, errno);
        return result;
    }
    if (!claimWakeSignal()) {
        result.error = "signal " + std::to_string(wakeSignal())
            + " is handled elsewhere in the program; it is needed to stop waiting on " + path;
        result.lasting = true;
        return result;
    }
    result.port.reset(new SerialPort(std::move(fd)));
    return result;
}

ModemStatusSource::Wait SerialPort::waitForChange(timespec &changedAt)
{
    m_waiter.store(pthread_self());
    m_waiting.store(true);
    // Checked after announcing the wait: cancel() either sees us waiting and signals, or
    // we see its flag here.
    if (m_cancelled.load()) {
        m_waiting.store(false);
        return Wait::Cancelled;
    }
    const int result = ioctl(m_fd.get(), TIOCMIWAIT, TIOCM_CTS | TIOCM_DSR);
    // The wait's return carries no time: read the clock before anything else (it leaves
    // errno alone).
    clock_gettime(CLOCK_REALTIME, &changedAt);
    const int error = errno;
    m_waiting.store(false);
    if (m_cancelled.load())
        return Wait::Cancelled;
    // A stray signal only costs a re-read of the lines.
    if (result == 0 || error == EINTR)
        return Wait::Changed;
    m_error = errorText(error);
    return Wait::Failed;
}

std::optional<ModemLines> SerialPort::readLines()
{
    int lines = 0;
    if (ioctl(m_fd.get(), TIOCMGET, &lines) != 0) {
        m_error = errorText(errno);
        return std::nullopt;
    }
    return ModemLines { (lines & TIOCM_CTS) != 0, (lines & TIOCM_DSR) != 0 };
}

void SerialPort::cancel()
{
    m_cancelled.store(true);
    while (m_waiting.load()) {
        pthread_kill(m_waiter.load(), wakeSignal());
        const timespec pause { 0, 2'000'000 };
        nanosleep(&pause, nullptr);
    }
}

} // namespace kv
