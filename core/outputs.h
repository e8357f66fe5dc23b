// The places the timing core writes into, owned by the windows. All are called on the
// window thread only.
#pragma once

#include "core/eventkind.h"
#include "core/pairrules.h"
#include "core/readoutdecision.h"
#include "core/wallclock.h"

#include <optional>
#include <string>
#include <vector>

namespace kv {

// A text grid of the event log: column 0 "Time", 1 "Down", 2 "Up"; row 0 is the header.
class LogGrid
{
public:
    virtual ~LogGrid() = default;
    virtual int rowCount() const = 0;
    virtual void setRowCount(int rows) = 0;
    virtual std::string cellText(int column, int row) const = 0;
    virtual void setCellText(int column, int row, const std::string &text) = 0;
    // Selects the row and scrolls it into view.
    virtual void setCurrentRow(int row) = 0;
};

// The hidden diagnostics grid: one column, rows 0..4.
class StatsOutput
{
public:
    virtual ~StatsOutput() = default;
    virtual void setStatsCell(int row, const std::string &text) = 0;
};

// The readout window as the core drives it.
class ReadoutOutput
{
public:
    virtual ~ReadoutOutput() = default;
    virtual bool isReadoutVisible() const = 0;
    // Makes it visible and brings it to the front.
    virtual void showReadout() = 0;
    // Colours the window and TimeMain as the verdict's colours are: the readout chooses them.
    virtual void setReadoutVerdict(Verdict verdict) = 0;
    virtual void setTimeMainCaption(const std::string &text) = 0;
    // Re-lays out the window and re-fits the digits.
    virtual void ResizeComponents() = 0;
};

// Lets pending window messages run; returns when the queue is empty. Events handled
// meanwhile may re-enter the core.
class MessagePump
{
public:
    virtual ~MessagePump() = default;
    virtual void processPendingMessages() = 0;
};

// A recorded event as the journal keeps it.
struct RecordedEvent
{
    int input;
    EventKind kind;
    EventSource source;
    ClockReading at;
    double clockTime;
    std::string logText; // the time text as written to the log grid
};

// A computed differential, shown or ignored for its size.
struct EvaluatedDifferential
{
    InputType input1Type;
    InputType input2Type;
    double d;
    std::optional<ReadoutDecision> shown; // empty when ignored for its size
    // The pair's rule and the two slot times it used (d = firstTime - secondTime); no rule
    // when ShowDifferential is called for a pair without one.
    std::optional<PairRule> rule;
    double firstTime = 0;
    double secondTime = 0;
};

// Optional listener for everything the core records and evaluates.
class TimingObserver
{
public:
    virtual ~TimingObserver() = default;
    virtual void eventRecorded(const RecordedEvent &event) = 0;
    virtual void differentialEvaluated(const EvaluatedDifferential &differential) = 0;
    // True while the observer holds more records than it has yet been able to take in (the
    // journal's queue in a flood): the controller's reports wait until it catches up, so a
    // flood slows its source instead of filling memory. Window thread; must be cheap.
    virtual bool fallingBehind() const { return false; }
};

// Hands every record to several observers, in the order they were added. Does not own
// them.
class TimingObservers final : public TimingObserver
{
public:
    void add(TimingObserver &observer) { m_observers.push_back(&observer); }
    void eventRecorded(const RecordedEvent &event) override
    {
        for (TimingObserver *observer : m_observers)
            observer->eventRecorded(event);
    }
    void differentialEvaluated(const EvaluatedDifferential &differential) override
    {
        for (TimingObserver *observer : m_observers)
            observer->differentialEvaluated(differential);
    }
    bool fallingBehind() const override
    {
        for (const TimingObserver *observer : m_observers) {
            if (observer->fallingBehind())
                return true;
        }
        return false;
    }

private:
    std::vector<TimingObserver *> m_observers;
};

// Every output may be null until the windows exist; a null output is skipped.
struct TimingOutputs
{
    LogGrid *grid1 = nullptr; // Button1Grid
    LogGrid *grid2 = nullptr; // Button2Grid
    StatsOutput *stats = nullptr; // StatsGrid
    ReadoutOutput *readout = nullptr; // DisplayForm / TimeMain
    MessagePump *pump = nullptr;
    TimingObserver *observer = nullptr;
};

} // namespace kv
