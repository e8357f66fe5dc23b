// Outputs of the timing core for the controller link tests: log grids, readout and
// diagnostics kept in memory, a message pump that runs the Qt event loop, and a clock
// the test sets from any thread.
#pragma once

#include "core/outputs.h"
#include "core/timingcore.h"
#include "core/wallclock.h"
#include "tests/common/settableclock.h"
#include "tests/common/recordingobserver.h"

#include <QCoreApplication>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace kv::test {

class MemoryGrid final : public kv::LogGrid
{
public:
    using Row = std::array<std::string, 3>;
    MemoryGrid() { rows = { Row { "Time", "Down", "Up" }, Row {} }; }
    int rowCount() const override { return static_cast<int>(rows.size()); }
    void setRowCount(int count) override { rows.resize(static_cast<std::size_t>(count)); }
    std::string cellText(int column, int row) const override
    {
        return rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
    }
    void setCellText(int column, int row, const std::string &text) override
    {
        rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column)) = text;
        // Keeps the window thread busy, as a slow repaint would.
        if (stallEvery > 0 && ++m_writes % stallEvery == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
    }
    void setCurrentRow(int row) override { currentRow = row; }

    std::vector<Row> rows;
    int currentRow = -1;
    int stallEvery = 0;
    int stallMs = 0;

private:
    int m_writes = 0;
};

class MemoryStats final : public kv::StatsOutput
{
public:
    void setStatsCell(int row, const std::string &text) override
    {
        cells.at(static_cast<std::size_t>(row)) = text;
    }
    std::array<std::string, 5> cells;
};

class MemoryReadout final : public kv::ReadoutOutput
{
public:
    bool isReadoutVisible() const override { return visible; }
    void showReadout() override { visible = true; }
    void setReadoutColor(kv::Rgb color) override { background = color; }
    void setTimeMainColor(kv::Rgb color) override { labelBackground = color; }
    void setTimeMainFontColor(kv::Rgb color) override { textColor = color; }
    void setTimeMainCaption(const std::string &text) override { caption = text; }
    void ResizeComponents() override { ++resizes; }

    bool visible = false;
    kv::Rgb background = 0x123456;
    kv::Rgb labelBackground = 0x123456;
    kv::Rgb textColor = 0x123456;
    std::string caption;
    int resizes = 0;
};

// Runs pending Qt events, so reports can be handled nested inside the core.
class QtPump final : public kv::MessagePump
{
public:
    void processPendingMessages() override { QCoreApplication::processEvents(); }
};

using Recorder = RecordingObserver;

// A timing core wired to all of the above.
struct CoreRig
{
    explicit CoreRig(kv::WallClock &clock)
        : core(clock)
    {
        core.setOutputs({ &grid1, &grid2, &stats, &readout, &pump, &recorder });
    }
    MemoryGrid grid1;
    MemoryGrid grid2;
    MemoryStats stats;
    MemoryReadout readout;
    QtPump pump;
    Recorder recorder;
    kv::TimingCore core;
};

} // namespace kv::test
