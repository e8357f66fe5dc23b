// Controller link figures: from a report written to the socket to the library's callback
// (idle, and under a flood from another client); from the stamp to the event recorded on
// the window thread (idle, and with the window thread busy); and the stamp's error, the
// stamp minus the sender's clock just before sending, for the source's stamp and for a
// stamp taken when the library's thread wakes, on an idle machine and with 8 busy
// processes per processor and the window thread busy.
#include "core/wallclock.h"
#include "device/controllerbinding.h"
#include "kv330/kv330api.h"
#include "kv330/realtimepriority.h"
#include "kv330/serialreader.h"
#include "tests/common/corerig.h"
#include "tools/simulator/reportclient.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <semaphore>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

std::string g_socket;

std::int64_t realTimeNs(const timespec &t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               SteadyClock::now().time_since_epoch())
        .count();
}

void reportPercentiles(benchmark::State &state, std::vector<double> &samplesUs)
{
    if (samplesUs.empty())
        return;
    std::sort(samplesUs.begin(), samplesUs.end());
    auto at = [&](double q) {
        return samplesUs[std::min(
            samplesUs.size() - 1,
            static_cast<std::size_t>(q * static_cast<double>(samplesUs.size())))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["p99.9_us"] = at(0.999);
    state.counters["max_us"] = samplesUs.back();
}

// A window thread busy 2 ms of every 5 ms with other work, while started.
class BusyWindowThread final
{
public:
    explicit BusyWindowThread(bool busy)
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [] {
            const auto until = SteadyClock::now() + std::chrono::milliseconds(2);
            while (SteadyClock::now() < until) { }
        });
        if (busy)
            m_timer.start(5);
    }

private:
    QTimer m_timer;
};

// The window thread's side of the core: the time each event was recorded.
class ArrivalRecorder final : public kv::TimingObserver
{
public:
    void eventRecorded(const kv::RecordedEvent &) override { recordedNs = steadyNs(); }
    void differentialEvaluated(const kv::EvaluatedDifferential &) override { }
    std::int64_t recordedNs = 0;
};

// A timing core with in-memory grids, as the window thread's measurement sees it.
struct CoreUnderTest
{
    explicit CoreUnderTest(kv::WallClock &clock)
        : core(clock)
    {
        core.setOutputs({ &grid1, &grid2, nullptr, nullptr, nullptr, &recorder });
    }
    kv::TimingCore core;
    kv::test::MemoryGrid grid1 { "grid1", nullptr };
    kv::test::MemoryGrid grid2 { "grid2", nullptr };
    ArrivalRecorder recorder;
};

// Sends one report, alternating "1 0" and "0 0", each time it is asked, after a random
// pause of up to 3 ms, so reports meet the other threads at any point of their work.
// Notes the real-time clock just before each send, and whether the thread was switched
// out between that reading and the end of the send.
class PacedSender final
{
public:
    // realtime: the thread asks for real-time priority, so that playing the controller it
    // is not held up between reading its clock and sending; no stamp could see that.
    explicit PacedSender(bool realtime = false)
        : m_realtime(realtime)
        , m_thread([this] { run(); })
    {
    }
    ~PacedSender()
    {
        m_stop = true;
        m_requests.release();
        m_thread.join();
    }
    void sendOne() { m_requests.release(); }
    std::int64_t lastSentNs() const { return m_lastSentNs.load(std::memory_order_acquire); }
    bool connected() const { return m_connected.load(); }
    int priority() const { return m_priority.load(); }
    long preempted() const { return m_preempted.load(); }

private:
    static long switchedOut()
    {
        rusage usage {};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nivcsw;
    }

    void run()
    {
        if (m_realtime)
            m_priority = kv::raiseThreadToRealtime(kv::SerialReader::RealtimePriority);
        kv::ReportClient client;
        m_connected = !client.connectTo(g_socket);
        std::minstd_rand random(330);
        for (int sent = 0;; ++sent) {
            m_requests.acquire();
            if (m_stop.load())
                return;
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            const long before = switchedOut();
            m_lastSentNs.store(realTimeNs(kv::systemRealTime()), std::memory_order_release);
            client.send({ sent % 2 == 0 ? 1 : 0, 0 }); // one event each
            if (switchedOut() != before)
                ++m_preempted;
        }
    }

    const bool m_realtime;
    std::counting_semaphore<> m_requests { 0 };
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_connected { false };
    std::atomic<int> m_priority { 0 };
    std::atomic<long> m_preempted { 0 };
    std::atomic<std::int64_t> m_lastSentNs { 0 };
    std::thread m_thread;
};

// A client that keeps the listener busy with alternating reports until stopped.
class Flooder final
{
public:
    explicit Flooder(bool enabled)
    {
        if (!enabled)
            return;
        m_thread = std::thread([this] {
            kv::ReportClient client;
            if (client.connectTo(g_socket))
                return;
            for (long i = 0; !m_stop.load(std::memory_order_relaxed); ++i) {
                if (!client.send({ i % 2 == 0 ? 1 : 0, 0 }))
                    return;
                m_sent.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    ~Flooder()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    long sent() const { return m_sent.load(); }

private:
    std::atomic<bool> m_stop { false };
    std::atomic<long> m_sent { 0 };
    std::thread m_thread;
};

// (a) The probe report carries 7 on input 1; only its stamp counts.
std::atomic<std::int64_t> g_probeStampNs { 0 };

void probeCallback(std::int32_t /*input2*/, std::int32_t /*unused*/, std::int32_t input1)
{
    const std::int64_t now = steadyNs(); // as the binding does: the stamp comes first
    if (input1 == 7)
        g_probeStampNs.store(now, std::memory_order_release);
}

void BM_SocketToStamp(benchmark::State &state)
{
    KV130_alloc();
    KV130_RegisterTimedCallback(nullptr);
    KV130_RegisterCallback(&probeCallback);
    Flooder flooder(state.range(0) != 0);
    kv::ReportClient probe;
    if (const auto error = probe.connectTo(g_socket)) {
        state.SkipWithError(error->c_str());
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<double> samples;
    for (auto _ : state) {
        g_probeStampNs.store(0);
        const std::int64_t written = steadyNs();
        probe.send({ 7, 7 });
        std::int64_t stamp = 0;
        while ((stamp = g_probeStampNs.load(std::memory_order_acquire)) == 0)
            std::this_thread::yield();
        const double seconds = static_cast<double>(stamp - written) * 1e-9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e6);
    }
    KV130_RegisterCallback(nullptr);
    state.counters["flood_reports"] = static_cast<double>(flooder.sent());
    reportPercentiles(state, samples);
}
BENCHMARK(BM_SocketToStamp)->Arg(0)->Arg(1)->ArgName("flood")->Iterations(5000)->UseManualTime();

// (b) The stamp as the binding takes it, then the event as the core records it.
class StampClock final : public kv::WallClock
{
public:
    kv::ClockReading now() override
    {
        lastStampNs.store(steadyNs(), std::memory_order_release);
        return kv::test::readingAt(36'000'000);
    }
    kv::ClockReading readingOf(const timespec &) override { return now(); }
    std::atomic<std::int64_t> lastStampNs { 0 };
};

// Sends one report and lets the window thread run until the core has recorded it.
void sendAndWaitForTheEvent(PacedSender &sender, ArrivalRecorder &recorder)
{
    recorder.recordedNs = 0;
    sender.sendOne();
    while (recorder.recordedNs == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_StampToWindowThread(benchmark::State &state)
{
    StampClock clock;
    CoreUnderTest rig(clock);
    kv::ControllerBinding binding(rig.core, clock);
    binding.prepareLibrary();
    const BusyWindowThread busy(state.range(0) != 0);
    PacedSender sender;
    std::vector<double> samples;
    for (auto _ : state) {
        sendAndWaitForTheEvent(sender, rig.recorder);
        const double seconds
            = static_cast<double>(rig.recorder.recordedNs - clock.lastStampNs.load()) * 1e-9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e6);
    }
    reportPercentiles(state, samples);
}
BENCHMARK(BM_StampToWindowThread)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("busy")
    ->Iterations(1500)
    ->UseManualTime();

// (c) The stamp's error. The clock keeps the full real-time moment the binding reads: the
// source's stamp, or the moment of a reading taken now.
class RealTimeNotingClock final : public kv::WallClock
{
public:
    kv::ClockReading now() override { return readingOf(kv::systemRealTime()); }
    kv::ClockReading readingOf(const timespec &realTime) override
    {
        lastNs.store(realTimeNs(realTime), std::memory_order_release);
        return kv::clockReadingAt(realTime);
    }
    std::atomic<std::int64_t> lastNs { 0 };
};

// Processes that only spin, 8 per processor, at normal priority, for as long as they live.
class BusyProcesses final
{
public:
    explicit BusyProcesses(bool enabled)
    {
        if (!enabled)
            return;
        const long processors = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
        for (long i = 0; i < 8 * processors; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (child > 0)
                m_children.push_back(child);
        }
    }
    ~BusyProcesses()
    {
        for (const pid_t child : m_children)
            kill(child, SIGKILL);
        for (const pid_t child : m_children)
            waitpid(child, nullptr, 0);
    }
    BusyProcesses(const BusyProcesses &) = delete;
    BusyProcesses &operator=(const BusyProcesses &) = delete;
    std::size_t count() const { return m_children.size(); }

private:
    std::vector<pid_t> m_children;
};

enum StampKind : int { SourceStamp = 0, StampOnWakeUp = 1 };

void BM_StampError(benchmark::State &state)
{
    const auto kind = static_cast<StampKind>(state.range(0));
    const bool loaded = state.range(1) != 0;
    // Forked before any thread of this benchmark starts.
    const BusyProcesses busyProcesses(loaded);
    RealTimeNotingClock clock;
    CoreUnderTest rig(clock);
    kv::ControllerBinding binding(rig.core, clock);
    binding.prepareLibrary();
    if (kind == StampOnWakeUp) {
        // As before the timed callback: the binding reads its clock when the library's
        // thread hands the report over.
        KV130_RegisterTimedCallback(nullptr);
        KV130_RegisterCallback(&kv::deviceReportArrived);
    }
    const BusyWindowThread busyWindow(loaded);
    PacedSender sender(true);
    // The first report after connecting is read before the connection is taken.
    sendAndWaitForTheEvent(sender, rig.recorder);
    std::vector<double> samples;
    for (auto _ : state) {
        sendAndWaitForTheEvent(sender, rig.recorder);
        const double seconds
            = static_cast<double>(clock.lastNs.load() - sender.lastSentNs()) * 1e-9;
        state.SetIterationTime(std::max(seconds, 0.0));
        samples.push_back(seconds * 1e6);
    }
    if (!sender.connected())
        state.SkipWithError("no connection to the library's socket");
    KV130_RegisterCallback(nullptr);
    state.counters["busy_processes"] = static_cast<double>(busyProcesses.count());
    state.counters["sender_priority"] = sender.priority();
    state.counters["sender_preempted"] = static_cast<double>(sender.preempted());
    reportPercentiles(state, samples);
}
BENCHMARK(BM_StampError)
    ->ArgsProduct({ { SourceStamp, StampOnWakeUp }, { 0, 1 } })
    ->ArgNames({ "wake", "loaded" })
    ->Iterations(5000)
    ->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    char pattern[] = "/tmp/kv330-bench-XXXXXX";
    const char *dir = mkdtemp(pattern);
    if (!dir)
        return 1;
    g_socket = std::string(dir) + "/kv330.sock";
    setenv("KV330_SOCKET", g_socket.c_str(), 1);
    // Registered before the library starts, so it runs after the library removed its socket.
    std::atexit([] { rmdir(g_socket.substr(0, g_socket.rfind('/')).c_str()); });
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
