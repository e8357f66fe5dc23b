// Cost of recording one event with its pair evaluation, and of the clock and time text.
#include "core/outputs.h"
#include "core/textformats.h"
#include "core/timingcore.h"
#include "core/wallclock.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

using namespace kv;

namespace {

// Each reading moves 7 ms forward and wraps at 24 hours (86'400'000 ms). Example: the first now()
// gives 36'000'007 ms, which is 10, 0, 0, 7.
class SteppingClock final : public kv::WallClock
{
public:
    kv::ClockReading now() override
    {
        m_ms = (m_ms + 7) % 86'400'000;
        return { m_ms / 3'600'000, m_ms / 60'000 % 60, m_ms / 1000 % 60, m_ms % 1000 };
    }
    // The core reads only now(); a stamp steps the clock like a reading.
    kv::ClockReading readingOf(const timespec &) override { return now(); }

private:
    // 36'000'000 ms is 10:00:00.000.
    int m_ms = 36'000'000;
};

// Keeps the texts like a grid would, without any drawing.
class MemoryGrid final : public kv::LogGrid
{
public:
    int rowCount() const override { return static_cast<int>(m_rows.size()); }
    void setRowCount(int rows) override { m_rows.resize(static_cast<std::size_t>(rows)); }
    std::string cellText(int column, int row) const override
    {
        return m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    }
    void setCellText(int column, int row, const std::string &text) override
    {
        m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
    }
    void setCurrentRow(int row) override { m_current = row; }

private:
    // Starts with two rows of three cells; setRowCount resizes it and keeps the rows that remain.
    std::vector<std::array<std::string, 3>> m_rows = std::vector<std::array<std::string, 3>>(2);
    int m_current = 0;
};

class MemoryStats final : public kv::StatsOutput
{
public:
    void setStatsCell(int row, const std::string &text) override
    {
        m_cells[static_cast<std::size_t>(row)] = text;
    }

private:
    std::array<std::string, 5> m_cells;
};

class MemoryReadout final : public kv::ReadoutOutput
{
public:
    bool isReadoutVisible() const override { return true; }
    void showReadout() override { }
    void setReadoutVerdict(kv::Verdict) override { }
    void setTimeMainCaption(const std::string &text) override { m_caption = text; }
    void ResizeComponents() override { }

private:
    std::string m_caption;
};

// A takeover pattern: pad touch on input 1, block release on input 2, so every second
// event computes and shows a differential.
void BM_RecordInputEvent(benchmark::State &state)
{
    SteppingClock clock;
    MemoryGrid grid1;
    MemoryGrid grid2;
    MemoryStats stats;
    MemoryReadout readout;
    kv::TimingCore core(clock);
    core.setOutputs({ &grid1, &grid2, &stats, &readout, nullptr, nullptr });
    core.setInputType(1, InputKind::Touchpad);
    core.setInputType(2, InputKind::StartingBlock);
    // Alternates a Down on input 1 with an Up on input 2, so each pair of iterations is one pad
    // touch and one block release.
    bool pad = true;
    for (auto _ : state) {
        if (pad)
            core.RecordInputEvent(1, EventKind::Down);
        else
            core.RecordInputEvent(2, EventKind::Up);
        pad = !pad;
    }
    // Counting one item per iteration makes the reported rate events per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordInputEvent);

void BM_FormatLogTime(benchmark::State &state)
{
    const kv::LocaleSeparators separators;
    // 09:05:03.007 to start; each iteration moves the millisecond on, wrapping at 1000, so every
    // call formats a different time.
    kv::ClockReading reading { 9, 5, 3, 7 };
    for (auto _ : state) {
        reading.millisecond = (reading.millisecond + 1) % 1000;
        // DoNotOptimize keeps the result in use, so the call is not removed.
        benchmark::DoNotOptimize(kv::formatLogTime(reading, separators));
    }
}
BENCHMARK(BM_FormatLogTime);

void BM_SystemWallClockNow(benchmark::State &state)
{
    kv::SystemWallClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(clock.now());
}
BENCHMARK(BM_SystemWallClockNow);
// The same benchmark again on two threads, each with its own clock, timing now() while another
// thread calls it too.
BENCHMARK(BM_SystemWallClockNow)->Threads(2);

void BM_FormatGeneral(benchmark::State &state)
{
    const kv::LocaleSeparators separators;
    // Adding 0.001 each step gives every call a different value to format.
    double value = 36000.123;
    for (auto _ : state) {
        value += 0.001;
        benchmark::DoNotOptimize(kv::formatGeneral(value, separators));
    }
}
BENCHMARK(BM_FormatGeneral);

} // namespace

// Supplies main(), which runs every benchmark registered above.
BENCHMARK_MAIN();
