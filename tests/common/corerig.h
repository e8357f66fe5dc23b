// A timing core wired to outputs kept in memory: two log grids, the diagnostics grid, the
// readout, a message pump and a recording observer. The manual rig notes every output
// call in one ordered journal and runs the work a test queued when the core pumps; the Qt
// rig (tests/common/qtcorerig.h) runs the Qt event loop there and keeps no journal, so a
// flood of reports costs no memory.
#pragma once

#include "core/outputs.h"
#include "core/timingcore.h"
#include "tests/common/recordingobserver.h"
#include "tests/common/settableclock.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kv::test {

using Journal = std::vector<std::string>;

inline std::string verdictName(kv::Verdict verdict)
{
    return verdict == kv::Verdict::Acceptable ? "Acceptable" : "Early";
}

// Notes one output call in the journal, when there is one.
class JournalWriter
{
public:
    explicit JournalWriter(Journal *journal)
        : m_journal(journal)
    {
    }
    void note(std::string entry) const
    {
        if (m_journal)
            m_journal->push_back(std::move(entry));
    }

private:
    Journal *m_journal;
};

// As the log window creates a grid: the header and one empty data row.
class MemoryGrid final : public kv::LogGrid
{
public:
    using Row = std::array<std::string, 3>;

    MemoryGrid(std::string name, Journal *journal)
        : m_name(std::move(name))
        , m_journal(journal)
    {
    }
    int rowCount() const override { return static_cast<int>(m_rows.size()); }
    void setRowCount(int count) override
    {
        m_journal.note(m_name + ".rows=" + std::to_string(count));
        m_rows.resize(static_cast<std::size_t>(count));
    }
    std::string cellText(int column, int row) const override
    {
        return m_rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
    }
    void setCellText(int column, int row, const std::string &text) override
    {
        m_journal.note(m_name + ".cell(" + std::to_string(column) + "," + std::to_string(row)
                       + ")=" + text);
        m_rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column)) = text;
        // Keeps the window thread busy, as a slow repaint would.
        if (m_stallEvery > 0 && ++m_writes % m_stallEvery == 0)
            std::this_thread::sleep_for(m_stall);
    }
    void setCurrentRow(int row) override
    {
        m_journal.note(m_name + ".current=" + std::to_string(row));
        m_currentRow = row;
    }

    const Row &row(int index) const { return m_rows.at(static_cast<std::size_t>(index)); }
    int currentRow() const { return m_currentRow; }
    // Text the grid held before the core saw it, left out of the journal.
    void preset(int column, int row, const std::string &text)
    {
        m_rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column)) = text;
    }
    // Every `writes` cell writes, stalls for `stall`.
    void stallEvery(int writes, std::chrono::milliseconds stall)
    {
        m_stallEvery = writes;
        m_stall = stall;
    }

private:
    std::string m_name;
    JournalWriter m_journal;
    std::vector<Row> m_rows { Row { "Time", "Down", "Up" }, Row {} };
    int m_currentRow = -1;
    int m_stallEvery = 0;
    std::chrono::milliseconds m_stall { 0 };
    int m_writes = 0;
};

class MemoryStats final : public kv::StatsOutput
{
public:
    explicit MemoryStats(Journal *journal)
        : m_journal(journal)
    {
    }
    void setStatsCell(int row, const std::string &text) override
    {
        m_journal.note("stats[" + std::to_string(row) + "]=" + text);
        m_cells.at(static_cast<std::size_t>(row)) = text;
    }
    const std::array<std::string, 5> &cells() const { return m_cells; }

private:
    JournalWriter m_journal;
    std::array<std::string, 5> m_cells;
};

// Hidden until the core shows it, as the program's readout is.
class MemoryReadout final : public kv::ReadoutOutput
{
public:
    explicit MemoryReadout(Journal *journal)
        : m_journal(journal)
    {
    }
    bool isReadoutVisible() const override { return m_visible; }
    void showReadout() override
    {
        m_journal.note("readout.show");
        m_visible = true;
    }
    void setReadoutVerdict(kv::Verdict verdict) override
    {
        m_journal.note("readout.verdict=" + verdictName(verdict));
        m_verdict = verdict;
    }
    void setTimeMainCaption(const std::string &text) override
    {
        m_journal.note("timeMain.caption=" + text);
        m_caption = text;
    }
    void ResizeComponents() override
    {
        m_journal.note("readout.resize");
        ++m_resizes;
    }

    void setVisible(bool visible) { m_visible = visible; }
    std::optional<kv::Verdict> verdict() const { return m_verdict; }
    const std::string &caption() const { return m_caption; }
    int resizes() const { return m_resizes; }

private:
    JournalWriter m_journal;
    bool m_visible = false;
    std::optional<kv::Verdict> m_verdict; // none until the core gives one
    std::string m_caption;
    int m_resizes = 0;
};

// Runs the work the test queued, once, as if a message had arrived meanwhile.
class ManualPump final : public kv::MessagePump
{
public:
    static constexpr bool KeepsJournal = true;

    explicit ManualPump(Journal *journal)
        : m_journal(journal)
    {
    }
    void processPendingMessages() override
    {
        m_journal.note("pump");
        if (auto work = std::exchange(m_pending, nullptr))
            work();
    }
    void queue(std::function<void()> work) { m_pending = std::move(work); }

private:
    JournalWriter m_journal;
    std::function<void()> m_pending;
};

// A core with a full set of the outputs above. It reads its own settable clock unless
// given another.
template<typename Pump>
struct CoreRigOf
{
    CoreRigOf()
        : CoreRigOf(clock)
    {
    }
    explicit CoreRigOf(kv::WallClock &coreClock)
        : core(coreClock)
    {
        core.setOutputs({ &grid1, &grid2, &stats, &readout, &pump, &observer });
    }
    CoreRigOf(const CoreRigOf &) = delete;
    CoreRigOf &operator=(const CoreRigOf &) = delete;

    void setTypes(InputType type1, InputType type2)
    {
        core.setInputType(1, type1);
        core.setInputType(2, type2);
    }
    // A keyboard-path event at the given millisecond of the day.
    void keyEvent(int input, EventKind kind, int millisecondsOfDay)
    {
        clock.setMilliseconds(millisecondsOfDay);
        core.RecordInputEvent(input, kind);
    }

    SettableClock clock;
    Journal journal;
    MemoryGrid grid1 { "grid1", journalOrNull() };
    MemoryGrid grid2 { "grid2", journalOrNull() };
    MemoryStats stats { journalOrNull() };
    MemoryReadout readout { journalOrNull() };
    Pump pump { journalOrNull() };
    RecordingObserver observer;
    kv::TimingCore core;

private:
    Journal *journalOrNull() { return Pump::KeepsJournal ? &journal : nullptr; }
};

using CoreRig = CoreRigOf<ManualPump>;

} // namespace kv::test
