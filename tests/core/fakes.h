// Recording outputs for the timing core tests: every call lands in one
// shared, ordered journal.
#pragma once

#include "core/outputs.h"
#include "core/timingcore.h"
#include "core/wallclock.h"
#include "tests/common/settableclock.h"
#include "tests/common/recordingobserver.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {

using Journal = std::vector<std::string>;

// Formats a color as six uppercase hex digits for the journal, so 0x123456 becomes 123456. The
// buffer holds those six digits plus the terminating NUL.
inline std::string hex(kv::Rgb color)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%06X", static_cast<unsigned>(color));
    return buffer;
}

// Each setter first appends an entry such as grid1.cell(0,1)=00:01:40.039 or grid1.rows=3 to the
// shared journal, then changes its state. The journal therefore keeps the order of calls across
// all the fakes.
class FakeGrid final : public kv::LogGrid
{
public:
    FakeGrid(std::string name, Journal &journal)
        : m_name(std::move(name))
        , m_journal(journal)
    {
        // As the log window creates it: header and one empty data row.
        cells[{ 0, 0 }] = "Time";
        cells[{ 1, 0 }] = "Down";
        cells[{ 2, 0 }] = "Up";
    }
    int rowCount() const override { return rows; }
    void setRowCount(int count) override
    {
        m_journal.push_back(m_name + ".rows=" + std::to_string(count));
        rows = count;
    }
    // A cell that was never written reads as an empty string.
    std::string cellText(int column, int row) const override
    {
        const auto it = cells.find({ column, row });
        return it == cells.end() ? std::string() : it->second;
    }
    void setCellText(int column, int row, const std::string &text) override
    {
        m_journal.push_back(m_name + ".cell(" + std::to_string(column) + ","
                            + std::to_string(row) + ")=" + text);
        cells[{ column, row }] = text;
    }
    void setCurrentRow(int row) override
    {
        m_journal.push_back(m_name + ".current=" + std::to_string(row));
        currentRow = row;
    }

    // Starts with two rows: header row 0 and one empty data row. currentRow stays -1 until the
    // core sets one.
    int rows = 2;
    int currentRow = -1;
    std::map<std::pair<int, int>, std::string> cells;

private:
    std::string m_name;
    Journal &m_journal;
};

class FakeStats final : public kv::StatsOutput
{
public:
    explicit FakeStats(Journal &journal)
        : m_journal(journal)
    {
    }
    void setStatsCell(int row, const std::string &text) override
    {
        m_journal.push_back("stats[" + std::to_string(row) + "]=" + text);
        // at() throws std::out_of_range for a row outside 0 to 4, so a stats row beyond the five
        // cells fails the test rather than being stored.
        cells.at(static_cast<std::size_t>(row)) = text;
    }
    std::vector<std::string> cells = std::vector<std::string>(5);

private:
    Journal &m_journal;
};

class FakeReadout final : public kv::ReadoutOutput
{
public:
    explicit FakeReadout(Journal &journal)
        : m_journal(journal)
    {
    }
    bool isReadoutVisible() const override { return visible; }
    void showReadout() override
    {
        m_journal.push_back("readout.show");
        visible = true;
    }
    void setReadoutColor(kv::Rgb color) override
    {
        m_journal.push_back("readout.color=" + hex(color));
        background = color;
    }
    void setTimeMainColor(kv::Rgb color) override
    {
        m_journal.push_back("timeMain.color=" + hex(color));
        labelBackground = color;
    }
    void setTimeMainFontColor(kv::Rgb color) override
    {
        m_journal.push_back("timeMain.fontColor=" + hex(color));
        fontColor = color;
    }
    void setTimeMainCaption(const std::string &text) override
    {
        m_journal.push_back("timeMain.caption=" + text);
        caption = text;
    }
    // Resizing changes no state; only the journal shows that it happened.
    void ResizeComponents() override { m_journal.push_back("readout.resize"); }

    // The readout starts visible, and each color holds 0x123456 until its setter runs.
    bool visible = true;
    kv::Rgb background = 0x123456;
    kv::Rgb labelBackground = 0x123456;
    kv::Rgb fontColor = 0x123456;
    std::string caption;

private:
    Journal &m_journal;
};

class FakePump final : public kv::MessagePump
{
public:
    explicit FakePump(Journal &journal)
        : m_journal(journal)
    {
    }
    // Runs the pending work once, as if a message had been queued meanwhile.
    void processPendingMessages() override
    {
        m_journal.push_back("pump");
        // The work is taken out before it runs, so each pump runs it at most once. Work that
        // queues new work leaves it for the next pump instead of having it wiped afterwards.
        auto work = std::exchange(pending, nullptr);
        if (work)
            work();
    }
    std::function<void()> pending;

private:
    Journal &m_journal;
};

using FakeObserver = RecordingObserver;

// A core wired to a full set of fakes.
struct CoreRig
{
    // Hands the core the addresses of the rig's own members, so the outputs live exactly as long
    // as the rig.
    CoreRig()
    {
        core.setOutputs({ &grid1, &grid2, &stats, &readout, &pump, &observer });
    }
    void setTypes(InputType type1, InputType type2)
    {
        core.setInputType(1, type1);
        core.setInputType(2, type2);
    }
    // A keyboard-path event at the given millisecond of the day.
    void keyEvent(int input, EventKind kind, int millisecondsOfDay)
    {
        // The clock is set before the event is recorded, so the event is stamped with this time.
        clock.setMilliseconds(millisecondsOfDay);
        core.RecordInputEvent(input, kind);
    }

    // Declared first because every fake holds a reference to it. Members are built in declaration
    // order and destroyed in reverse, so the journal outlives all of them.
    Journal journal;
    SettableClock clock;
    FakeGrid grid1 { "grid1", journal };
    FakeGrid grid2 { "grid2", journal };
    FakeStats stats { journal };
    FakeReadout readout { journal };
    FakePump pump { journal };
    FakeObserver observer;
    // Declared last, after the clock it is given and the outputs it is handed, so it is destroyed
    // before any of them.
    kv::TimingCore core { clock };
};

} // namespace kv::test
