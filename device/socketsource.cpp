// The simulator socket as the controller's source.
#include "device/socketsource.h"

#include <unistd.h>

#include <utility>

namespace kv {

// onLog is copied into m_onLog before it is moved into m_server, because members are built in
// declaration order and m_server comes last.
SocketSource::SocketSource(SocketLocation location, ReportSink onReport, LogSink onLog,
                           StatusSink onStatus, std::chrono::milliseconds retryInterval)
    : m_location(std::move(location))
    , m_onLog(onLog)
    , m_onStatus(std::move(onStatus))
    , m_retryInterval(retryInterval)
    , m_server(std::move(onReport), std::move(onLog), [this](int clients) {
        // This runs on the server's thread. The count is always stored but is only told while
        // Listening, under the status lock, so it does not interleave with publish().
        const std::lock_guard lock(m_statusMutex);
        m_status.clients = clients;
        if (m_status.state == LinkStatus::State::Listening && m_onStatus)
            m_onStatus(m_status);
    })
{
    m_status.source = LinkStatus::Source::Socket;
    m_status.place = m_location.path;
    m_status.inputKnown = { false, false };
}

SocketSource::~SocketSource() { stop(); }

void SocketSource::publish(LinkStatus::State state, const std::string &detail)
{
    const std::lock_guard lock(m_statusMutex);
    m_status.setState(state, detail);
    if (m_onStatus)
        m_onStatus(m_status);
}

SocketSource::Outcome SocketSource::attempt()
{
    // Checked on every attempt: the folder is in /tmp, where anyone may put things.
    if (!m_location.privateDirectory.empty()) {
        if (const auto refusal
            = checkPrivateDirectory(m_location.privateDirectory, getuid(), true)) {
            if (m_onLog)
                m_onLog(LogLevel::Error, *refusal + "; the simulator socket is not served");
            publish(LinkStatus::State::Failed, *refusal);
            return Outcome::Failed;
        }
    }
    {
        // The count is cleared before each start so no count left from before is shown with
        // Listening.
        const std::lock_guard lock(m_statusMutex);
        m_status.clients = 0;
    }
    const std::optional<ReportServer::StartFailure> failure = m_server.start(m_location.path);
    if (!failure) {
        publish(LinkStatus::State::Listening, {});
        return Outcome::Listening;
    }
    if (failure->taken) {
        publish(LinkStatus::State::TakenByAnotherCopy, "trying again every second");
        return Outcome::Taken;
    }
    publish(LinkStatus::State::Failed, failure->reason);
    return Outcome::Failed;
}

bool SocketSource::start()
{
    publish(LinkStatus::State::Starting, {});
    const Outcome outcome = attempt();
    // Only Taken goes on to retry. Listening returns true and Failed returns false, and attempt()
    // has already published both.
    if (outcome != Outcome::Taken)
        return outcome == Outcome::Listening;
    if (m_onLog)
        m_onLog(LogLevel::Warning,
                "another copy of the program has the controller socket " + m_location.path
                    + "; trying again every second, and taking it over when that copy ends");
    // This runs under m_mutex with the m_stopping check, so a stop() that has already run never
    // sees a retrier started after its join. joinable() keeps it to one retrier thread.
    const std::lock_guard lock(m_mutex);
    if (!m_stopping && !m_retrier.joinable())
        m_retrier = std::thread([this] { retry(); });
    return false;
}

void SocketSource::retry()
{
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            // Sleeps one interval and wakes early when stop() sets m_stopping. The predicate also
            // covers spurious wake-ups.
            if (m_stopRequested.wait_for(lock, m_retryInterval, [this] { return m_stopping; }))
                return;
        }
        // The attempt runs without m_mutex, so stop() can set m_stopping meanwhile and then waits
        // in join().
        const Outcome outcome = attempt();
        if (outcome == Outcome::Taken)
            continue;
        if (outcome == Outcome::Listening && m_onLog)
            m_onLog(LogLevel::Info,
                    "took the controller socket " + m_location.path
                        + " over from the copy that ended");
        return;
    }
}

void SocketSource::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopRequested.notify_all();
    if (m_retrier.joinable())
        m_retrier.join();
    // The retrier is joined first, so no attempt can start the server again after it is stopped
    // here.
    m_server.stop();
}

} // namespace kv
