// Controller link latency figures: from a report written to the socket to its stamp
// (idle, and under a flood from another client), and from the stamp to the event recorded
// on the window thread (idle, and with the window thread busy).
#include "device/controllerbinding.h"
#include "device/kv330api.h"
#include "tests/common/corerig.h"
#include "tools/simulator/reportclient.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

std::string g_socket;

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
    state.counters["max_us"] = samplesUs.back();
}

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

class ArrivalRecorder final : public kv::TimingObserver
{
public:
    void eventRecorded(const kv::RecordedEvent &) override { recordedNs = steadyNs(); }
    void differentialEvaluated(const kv::EvaluatedDifferential &) override { }
    std::int64_t recordedNs = 0;
};

void BM_StampToWindowThread(benchmark::State &state)
{
    StampClock clock;
    kv::TimingCore core(clock);
    kv::test::MemoryGrid grid1 { "grid1", nullptr };
    kv::test::MemoryGrid grid2 { "grid2", nullptr };
    ArrivalRecorder recorder;
    core.setOutputs({ &grid1, &grid2, nullptr, nullptr, nullptr, &recorder });
    kv::ControllerBinding binding(core, clock);
    binding.prepareLibrary();

    // Busy: the window thread spends 2 ms of every 5 ms on other work.
    QTimer busy;
    QObject::connect(&busy, &QTimer::timeout, &busy, [] {
        const auto until = SteadyClock::now() + std::chrono::milliseconds(2);
        while (SteadyClock::now() < until) { }
    });
    if (state.range(0) != 0)
        busy.start(5);

    // Reports come from another thread at random moments, as a controller's would, so
    // they meet the window thread at any point of its busy periods.
    std::atomic<int> requested { 0 };
    std::atomic<bool> stop { false };
    std::thread sender([&requested, &stop] {
        kv::ReportClient client;
        if (client.connectTo(g_socket))
            return;
        std::minstd_rand random(330);
        int sent = 0;
        while (!stop.load()) {
            if (requested.load() == sent) {
                std::this_thread::yield();
                continue;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            client.send({ sent % 2 == 0 ? 1 : 0, 0 }); // one event each
            ++sent;
        }
    });
    std::vector<double> samples;
    for (auto _ : state) {
        recorder.recordedNs = 0;
        requested.fetch_add(1);
        while (recorder.recordedNs == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double seconds
            = static_cast<double>(recorder.recordedNs - clock.lastStampNs.load()) * 1e-9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e6);
    }
    stop = true;
    sender.join();
    busy.stop();
    reportPercentiles(state, samples);
}
BENCHMARK(BM_StampToWindowThread)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("busy")
    ->Iterations(1500)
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
