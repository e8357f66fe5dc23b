// A device source that outlives its device.
#include "kv330/reopeningsource.h"

#include <utility>

namespace kv {

namespace {

// The first words of m_what, as in "serial port /dev/ttyUSB0".
std::string kindOf(LinkStatus::Source source)
{
    switch (source) {
    case LinkStatus::Source::Serial:
        return "serial port";
    case LinkStatus::Source::InputDevice:
        return "input device";
    case LinkStatus::Source::Socket:
        break;
    }
    return "socket";
}

} // namespace

ReopeningSource::ReopeningSource(LinkStatus::Source source, std::string place, Opener open,
                                 ReportSink onStartingState, ReportSink onReport, LogSink onLog,
                                 StatusSink onStatus, std::chrono::milliseconds retryInterval)
    : m_what(kindOf(source) + ' ' + place)
    , m_open(std::move(open))
    , m_onStartingState(std::move(onStartingState))
    , m_onReport(std::move(onReport))
    , m_onLog(std::move(onLog))
    , m_onStatus(std::move(onStatus))
    , m_retryInterval(retryInterval)
{
    m_status.source = source;
    m_status.place = std::move(place);
}

ReopeningSource::~ReopeningSource() { stop(); }

void ReopeningSource::log(LogLevel level, const std::string &message) const
{
    if (m_onLog)
        m_onLog(level, message);
}

void ReopeningSource::publish(LinkStatus::State state, const std::string &detail)
{
    m_status.setState(state, detail);
    if (m_onStatus)
        m_onStatus(m_status);
}

bool ReopeningSource::start()
{
    // Starting goes out before the first attempt, so listeners see it before Open, Away or Failed.
    publish(LinkStatus::State::Starting, {});
    const bool open = attempt();
    const std::lock_guard lock(m_mutex);
    // A second start() makes no second watcher, and none starts once stop() has begun.
    if (!m_stopping && !m_watcher.joinable())
        m_watcher = std::thread([this] { watch(); });
    return open;
}

bool ReopeningSource::attempt()
{
    std::uint64_t generation = 0;
    {
        const std::lock_guard lock(m_mutex);
        // Each attempt gets a new generation, so an end told by an earlier reader is ignored; the
        // reason is cleared so an old end cannot make the watcher drop the new reader.
        generation = ++m_generation;
        m_endedReason.reset();
    }
    // The first report of each reader is what it read at opening: a starting point.
    auto onReport = [this, first = true](const Report &report, const timespec &stamp) mutable {
        const ReportSink &sink = first ? m_onStartingState : m_onReport;
        first = false;
        if (sink)
            sink(report, stamp);
    };
    auto onEnded = [this, generation](const std::string &reason) {
        const std::lock_guard lock(m_mutex);
        // Only the first end of the current reader is kept and woken on.
        if (generation == m_generation && !m_endedReason) {
            m_endedReason = reason;
            m_changed.notify_all();
        }
    };
    OpenAttempt opened = m_open(std::move(onReport), std::move(onEnded));
    if (opened.source) {
        {
            const std::lock_guard lock(m_mutex);
            // Under the mutex because the watcher and stop() take m_reader.
            m_reader = std::move(opened.source);
        }
        // "is back" only when an earlier attempt had opened the device.
        log(LogLevel::Info,
            (m_everOpen ? m_what + " is back: " : std::string()) + opened.description);
        m_everOpen = true;
        // Cleared so that a later failure, even with the same error as before, is logged again.
        m_lastError.clear();
        publish(LinkStatus::State::Open, opened.detail);
        return true;
    }
    if (opened.lasting) {
        {
            const std::lock_guard lock(m_mutex);
            // Makes the watcher stop retrying and wait only for stop().
            m_lasting = true;
        }
        log(LogLevel::Error,
            opened.error
                + "; not tried again (correct the configuration and "
                  "start the program again)");
        publish(LinkStatus::State::Failed, opened.error);
        return false;
    }
    // Tried every second while away: said once, and again only when the reason changes.
    if (opened.error != m_lastError)
        log(LogLevel::Warning, opened.error + "; trying again every second");
    m_lastError = opened.error;
    publish(LinkStatus::State::Away, opened.error);
    return false;
}

void ReopeningSource::watch()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_reader) {
            // Sleeps for as long as the reader runs, until it ends by itself or stop() is called.
            m_changed.wait(lock, [this] { return m_stopping || m_endedReason; });
            if (m_stopping)
                return;
            std::unique_ptr<HardwareSource> gone = std::move(m_reader);
            const std::string reason = *m_endedReason;
            // The reader's end sink takes m_mutex, so the lock is let go while the reader is
            // stopped.
            lock.unlock();
            gone->stop();
            gone.reset();
            // No report for the gap: a held input gets no made-up release.
            log(LogLevel::Warning,
                m_what + " went away (" + reason + "); its inputs are unknown until it is back");
            // Cleared so the first failed reopening after the loss is logged.
            m_lastError.clear();
            publish(LinkStatus::State::Away, reason);
            lock.lock();
        } else if (m_lasting) {
            m_changed.wait(lock, [this] { return m_stopping; });
            return;
        }
        // True only when stop() is called during the wait; otherwise, after retryInterval, it
        // tries again, and a success leads back to the waiting branch above.
        if (m_changed.wait_for(lock, m_retryInterval, [this] { return m_stopping; }))
            return;
        lock.unlock();
        // attempt() takes m_mutex itself and runs the opener, so it is called unlocked.
        attempt();
        lock.lock();
    }
}

void ReopeningSource::stop()
{
    std::unique_ptr<HardwareSource> reader;
    {
        const std::lock_guard lock(m_mutex);
        // Set under the mutex so the watcher's wait cannot miss it before the notify.
        m_stopping = true;
    }
    m_changed.notify_all();
    // The watcher is joined first, so it cannot put in a new reader after m_reader is taken below.
    if (m_watcher.joinable())
        m_watcher.join();
    {
        const std::lock_guard lock(m_mutex);
        reader = std::move(m_reader);
    }
    if (reader)
        reader->stop();
}

} // namespace kv
