// The simulator socket as the controller's source.
#include "kv330/socketsource.h"

#include <unistd.h>

#include <utility>

namespace kv {

namespace {

// "the client that held input 2 left: its state is unknown until the next report"
std::string heldInputsLostDetail(const std::array<bool, 2> &held)
{
    // Only called with at least one input held, since reporterLeft returns first otherwise, so the
    // last branch means input 2 alone; {true, true} gives "the client that held inputs 1 and 2
    // left: their states are unknown until the next report".
    const std::string inputs = held[0] && held[1] ? "inputs 1 and 2"
        : held[0]                                 ? "input 1"
                                                  : "input 2";
    return "the client that held " + inputs
        + " left: " + (held[0] && held[1] ? "their states are" : "its state is")
        + " unknown until the next report";
}

} // namespace

// onLog is copied into m_onLog before being moved into the server: m_server is declared last, so
// it is built after every other member.
SocketSource::SocketSource(SocketLocation location, ReportSink onReport, ReportSink onStartingState,
                           LogSink onLog, StatusSink onStatus,
                           std::chrono::milliseconds retryInterval, uid_t owner)
    : m_location(std::move(location))
    , m_onReport(std::move(onReport))
    , m_onStartingState(std::move(onStartingState))
    , m_onLog(onLog)
    , m_onStatus(std::move(onStatus))
    , m_retryInterval(retryInterval)
    , m_owner(owner)
    , m_server(
          [this](const Report &report, const timespec &stamp) { reportArrived(report, stamp); },
          std::move(onLog),
          [this](int clients) {
              // Client counts are published only while listening, so they never replace a
              // Starting, Away or Failed status; m_statusMutex orders them with publish().
              const std::lock_guard lock(m_statusMutex);
              m_status.clients = clients;
              if (m_status.state == LinkStatus::State::Listening && m_onStatus)
                  m_onStatus(m_status);
          },
          [this] { reporterLeft(); })
{
    m_status.source = LinkStatus::Source::Socket;
    m_status.place = m_location.path;
    m_status.inputKnown = { false, false };
    m_server.setOwner(owner);
    // Only a /tmp location has a folder to watch; the server's check does not create it, and its
    // failure is handed to the keeper's thread, which stops the server.
    if (!m_location.privateDirectory.empty()) {
        m_server.watchFolder(
            [this] { return checkPrivateDirectory(m_location.privateDirectory, m_owner, false); },
            [this](const std::string &reason) {
                {
                    const std::lock_guard lock(m_mutex);
                    m_serverStopped = reason;
                }
                m_wakeKeeper.notify_all();
            });
    }
}

SocketSource::~SocketSource() { stop(); }

void SocketSource::publish(LinkStatus::State state, const std::string &detail)
{
    // The lock is held through the callback, so statuses from different threads arrive in the
    // order they were set.
    const std::lock_guard lock(m_statusMutex);
    m_status.setState(state, detail);
    if (m_onStatus)
        m_onStatus(m_status);
}

void SocketSource::notServed(const std::string &reason, LogLevel level)
{
    publish(LinkStatus::State::Away, reason);
    // The status is published every time, but the log hears a reason only when it differs from the
    // last one told; a successful start clears it, so the same reason after a spell of listening
    // is logged again.
    if (reason == m_toldNotServed)
        return;
    m_toldNotServed = reason;
    if (m_onLog)
        m_onLog(level,
                reason
                    + "; the simulator socket is not served until then (tried again every second)");
}

SocketSource::Outcome SocketSource::attempt()
{
    // Checked on every attempt: the folder is in /tmp, where anyone may put things.
    if (!m_location.privateDirectory.empty()) {
        // With create set, a missing folder is made here, so the first attempt on a fresh system
        // can succeed.
        if (const auto refusal
            = checkPrivateDirectory(m_location.privateDirectory, m_owner, true)) {
            notServed(*refusal, LogLevel::Error);
            return Outcome::NotServed;
        }
    }
    {
        const std::lock_guard lock(m_statusMutex);
        m_status.clients = 0;
    }
    m_lastReport = {}; // the server's thread is not running
    const std::optional<ReportServer::StartFailure> failure = m_server.start(m_location.path);
    if (!failure) {
        m_toldNotServed.clear();
        publish(LinkStatus::State::Listening, {});
        return Outcome::Listening;
    }
    // Another user's socket is treated as not served and retried, a copy of this program's socket
    // as Taken and also retried; any other failure ends the retries.
    if (failure->otherUser) {
        notServed(failure->reason, LogLevel::Warning);
        return Outcome::NotServed;
    }
    if (failure->taken) {
        publish(LinkStatus::State::TakenByAnotherCopy, "trying again every second");
        return Outcome::Taken;
    }
    publish(LinkStatus::State::Failed, failure->reason);
    return Outcome::Failed;
}

void SocketSource::reportArrived(const Report &report, const timespec &stamp)
{
    std::array<bool, 2> unknown {};
    {
        const std::lock_guard lock(m_statusMutex);
        if (m_status.state == LinkStatus::State::Listening)
            unknown = { !m_status.inputKnown[0], !m_status.inputKnown[1] };
    }
    // Example: input 1 unknown, last report {0,1}, new report {1,0}: the starting state is {1,1},
    // then {1,0} goes to onReport.
    if (unknown[0] || unknown[1]) {
        // Whatever the unknown inputs did meanwhile was not seen: their states now are a
        // starting point, no change of theirs.
        const Report starting { unknown[0] ? report.input1 : m_lastReport.input1,
                                unknown[1] ? report.input2 : m_lastReport.input2 };
        if (m_onStartingState)
            m_onStartingState(starting, stamp);
        // Listening is published again with an empty detail, unless the state left Listening while
        // onStartingState ran.
        const std::lock_guard lock(m_statusMutex);
        if (m_status.state == LinkStatus::State::Listening) {
            m_status.setState(LinkStatus::State::Listening, {});
            if (m_onStatus)
                m_onStatus(m_status);
        }
    }
    m_lastReport = report;
    if (m_onReport)
        m_onReport(report, stamp);
}

void SocketSource::reporterLeft()
{
    // An input counts as held when the newest report had it at 1; with nothing held the leaving
    // client takes no state with it.
    const std::array<bool, 2> held { m_lastReport.input1 == 1, m_lastReport.input2 == 1 };
    if (!held[0] && !held[1])
        return;
    const std::lock_guard lock(m_statusMutex);
    if (m_status.state != LinkStatus::State::Listening)
        return;
    m_status.loseInputs(held, heldInputsLostDetail(held));
    if (m_onStatus)
        m_onStatus(m_status);
}

bool SocketSource::start()
{
    publish(LinkStatus::State::Starting, {});
    const Outcome outcome = attempt();
    if (outcome == Outcome::Failed)
        return false;
    if (outcome == Outcome::Taken && m_onLog)
        m_onLog(LogLevel::Warning,
                "another copy of the program has the controller socket " + m_location.path
                    + "; trying again every second, and taking it over when that copy ends");
    const std::lock_guard lock(m_mutex);
    // The keeper starts even when listening, to react to the folder becoming unsafe; never after
    // stop(), and once however often start() is called. On Failed none is started.
    if (!m_stopping && !m_keeper.joinable())
        m_keeper = std::thread([this, outcome] { keep(outcome); });
    return outcome == Outcome::Listening;
}

void SocketSource::keep(Outcome last)
{
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            // While listening, only a folder that became unsafe wakes it.
            const auto woken = [this] { return m_stopping || m_serverStopped; };
            // While listening there is nothing to retry, so only a stop or the folder check ends
            // the wait; otherwise it also ends after the retry interval.
            if (last == Outcome::Listening)
                m_wakeKeeper.wait(lock, woken);
            else
                m_wakeKeeper.wait_for(lock, m_retryInterval, woken);
            if (m_stopping)
                return;
            if (m_serverStopped) {
                const std::string reason = *m_serverStopped;
                m_serverStopped.reset();
                lock.unlock();
                // m_mutex is released first because the server's folder callback takes it.
                m_server.stop(); // removes the socket file: nobody can connect
                notServed(reason, LogLevel::Error);
                last = Outcome::NotServed;
                continue;
            }
        }
        if (last == Outcome::Listening)
            continue;
        const Outcome outcome = attempt();
        if (outcome == Outcome::Listening && last == Outcome::Taken && m_onLog)
            m_onLog(LogLevel::Info,
                    "took the controller socket " + m_location.path
                        + " over from the copy that ended");
        // Failed ends the thread; start() does not make a new one, since m_keeper stays joinable
        // until stop() joins it.
        if (outcome == Outcome::Failed)
            return;
        last = outcome;
    }
}

void SocketSource::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under m_mutex so the keeper cannot miss it between testing its predicate and going
        // to sleep.
        m_stopping = true;
    }
    m_wakeKeeper.notify_all();
    if (m_keeper.joinable())
        m_keeper.join();
    // Stopped after the keeper is joined, so no attempt() on that thread can start the server
    // again afterwards.
    m_server.stop();
}

} // namespace kv
