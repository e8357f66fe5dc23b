// Session journal: what a record costs the window thread, and lines per second on the disk.
#include "storage/sessionjournal.h"
#include "tests/common/scratchdirectory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace kv;

namespace fs = std::filesystem;

namespace {

using kv::test::ScratchDirectory;

kv::RecordedEvent sampleEvent(int i)
{
    return { i % 2 + 1,
             i % 2 == 0 ? EventKind::Down : EventKind::Up,
             EventSource::Controller,
             kv::ClockReading { 10, 1, 50, 400 },
             36110.4,
             "10:01:50.400" };
}

kv::EvaluatedDifferential sampleDifferential()
{
    kv::EvaluatedDifferential differential {
        InputKind::Touchpad, InputKind::StartingBlock, -0.025,
        kv::ReadoutDecision { kv::Verdict::Acceptable, "-.02" }, std::nullopt
    };
    differential.rule
        = kv::PairRule { { kv::SlotKind::UpTime, 2 }, { kv::SlotKind::DownBurstStart, 1 } };
    differential.firstTime = 36050.0;
    differential.secondTime = 36050.025;
    return differential;
}

// Each call timed on its own, so the counters give the median and the tail; the two clock
// reads around it (some 20 ns) are included.
template<typename Call, typename Between>
void timeEachCall(benchmark::State &state, Call call, Between between)
{
    std::vector<double> nanoseconds;
    nanoseconds.reserve(static_cast<std::size_t>(state.max_iterations));
    int i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        call(i++);
        const auto stop = std::chrono::steady_clock::now();
        nanoseconds.push_back(std::chrono::duration<double, std::nano>(stop - start).count());
        between();
    }
    std::sort(nanoseconds.begin(), nanoseconds.end());
    auto at = [&](double fraction) {
        return nanoseconds[static_cast<std::size_t>(fraction * double(nanoseconds.size() - 1))];
    };
    state.counters["p50_ns"] = at(0.5);
    state.counters["p99_ns"] = at(0.99);
    state.counters["max_ns"] = nanoseconds.back();
}

template<typename Call>
void timeEachCall(benchmark::State &state, Call call)
{
    timeEachCall(state, call, [] {});
}

// Back to back, the writer busy with fdatasync all the while: the usual queue path.
void BM_EventRecorded(benchmark::State &state)
{
    ScratchDirectory scratch;
    kv::SessionJournal journal(scratch.path());
    timeEachCall(state, [&](int i) { journal.eventRecorded(sampleEvent(i)); });
}
BENCHMARK(BM_EventRecorded)->Iterations(50'000);

void BM_DifferentialEvaluated(benchmark::State &state)
{
    ScratchDirectory scratch;
    kv::SessionJournal journal(scratch.path());
    const kv::EvaluatedDifferential differential = sampleDifferential();
    timeEachCall(state, [&](int) { journal.differentialEvaluated(differential); });
}
BENCHMARK(BM_DifferentialEvaluated)->Iterations(50'000);

// Events at a swimmer's pace: the writer has gone to sleep before each one, so the call
// includes waking it.
void BM_EventRecordedWritingIdle(benchmark::State &state)
{
    ScratchDirectory scratch;
    kv::SessionJournal journal(scratch.path());
    timeEachCall(
        state, [&](int i) { journal.eventRecorded(sampleEvent(i)); },
        [&] {
            journal.waitUntilWritten(std::chrono::seconds(10));
            // The writer notes the line before it goes back to waiting.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
}
BENCHMARK(BM_EventRecordedWritingIdle)->Iterations(300);

// Lines per second reaching the disk, one write() and fdatasync() each.
void BM_WriterThroughput(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ScratchDirectory scratch;
        {
            kv::SessionJournal journal(scratch.path());
            journal.eventRecorded(sampleEvent(0));
            journal.waitUntilWritten(std::chrono::seconds(10)); // file and header exist
            state.ResumeTiming();
            for (int i = 0; i < lines; ++i)
                journal.eventRecorded(sampleEvent(i));
            if (!journal.waitUntilWritten(std::chrono::minutes(5)))
                state.SkipWithError("the writer did not finish");
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_WriterThroughput)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
