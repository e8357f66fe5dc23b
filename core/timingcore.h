// The timing core: edge tracking, event recording, pair rules and the readout decision.
// Everything here runs on the window thread.
#pragma once

#include "core/eventkind.h"
#include "core/outputs.h"
#include "core/textformats.h"
#include "core/timeslots.h"
#include "core/wallclock.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace kv {

// Which inputs the controller reports as down, kept between reports.
struct EdgeFlags
{
    bool BothActive = false;
    std::array<bool, 3> InputDown {}; // indexed by input number 1..2
};

class TimingCore
{
public:
    // The clock is read for keyboard events only; controller reports carry their stamp.
    explicit TimingCore(WallClock &clock, LocaleSeparators separators = {});

    void setOutputs(const TimingOutputs &outputs) { m_outputs = outputs; }
    const TimingOutputs &outputs() const { return m_outputs; }

    // Input that arrives while a differential's readout is painted (the core's message
    // pump runs) is queued with its stamp and handled in arrival order once the
    // differential is finished, so nothing nests deeper than that one pump.

    // One controller report, stamped when it arrived; emits zero, one or two events.
    void TrackInputEdges(bool input1Active, bool input2Active, const ClockReading &arrival);
    // The inputs' states read when the controller's device was opened or reopened: a
    // starting point, not a change. Sets the edge flags as that report would leave them
    // (BothActive when both are active) and records no event, so a held input's later
    // release still records its Up and nothing is measured from the opening itself.
    // Queued in order with reports, like them, while a differential is painted.
    void SetStartingState(bool input1Active, bool input2Active);
    // Virtual key 65 (A) is input 1, 66 (B) input 2; everything else is ignored.
    void SimulateKeyDown(std::uint16_t key);
    void SimulateKeyUp(std::uint16_t key);

    // A keyboard event: reads the clock now.
    void RecordInputEvent(int input, EventKind kind);
    // A controller event: uses the reading taken when its report arrived.
    void RecordInputEvent(int input, EventKind kind, const ClockReading &at);

    // Observers hear of every shown differential, and of an ignored one once for each
    // distinct pair and pair of times: later edges that leave the rule's two times as they
    // are evaluate the same differential again and say nothing new.
    void ShowDifferential(double d);

    InputType inputType(int input) const { return m_inputTypes.at(input); }
    void setInputType(int input, InputType type) { m_inputTypes.at(input) = type; }

    const TimeSlots &timeSlots() const { return m_slots; }
    void clearTimeSlots()
    {
        m_slots.clear();
        m_lastIgnored.reset();
    }
    const EdgeFlags &edgeFlags() const { return m_edges; }
    void resetEdgeFlags() { m_edges = EdgeFlags {}; }

    const LocaleSeparators &separators() const { return m_separators; }

    // Input queued during the pump and not yet handled; for diagnostics and tests.
    std::size_t pendingInputCount() const { return m_pending.size(); }
    // True while a differential's readout is painted and input is being queued.
    bool isPumping() const { return m_pumping; }
    // True while an observer cannot keep up (TimingObserver::fallingBehind).
    bool observerFallingBehind() const
    {
        return m_outputs.observer && m_outputs.observer->fallingBehind();
    }

private:
    // One queued input: a controller report, a starting state, or an event already known
    // to be an edge.
    struct PendingInput
    {
        enum class Kind : std::uint8_t { Report, StartingState, Event };
        Kind kind = Kind::Event;
        bool input1Active = false; // Report, StartingState
        bool input2Active = false; // Report, StartingState
        int input = 0; // Event
        EventKind event = EventKind::Down; // Event
        EventSource source = EventSource::Controller;
        ClockReading at;
    };

    // What an ignored differential was evaluated from.
    struct IgnoredEvaluation
    {
        InputType input1Type;
        InputType input2Type;
        double d;
        double firstTime;
        double secondTime;
        friend bool operator==(const IgnoredEvaluation &, const IgnoredEvaluation &) = default;
    };

    // Every entry point: queues the input while the pump runs, else handles it and then
    // whatever queued up meanwhile.
    void accept(const PendingInput &input);
    void handle(const PendingInput &input);
    void trackEdges(bool input1Active, bool input2Active, const ClockReading &arrival);
    void record(int input, EventKind kind, const ClockReading &at, EventSource source);
    void evaluatePairRules();
    // The text of stats cell 0..3 for a slot's time: a slot keeps its time over many
    // events, so each time is formatted once.
    const std::string &statsText(std::size_t cell, double value);

    WallClock &m_clock;
    LocaleSeparators m_separators;
    TimingOutputs m_outputs;
    std::array<InputType, 3> m_inputTypes {}; // InputTypes[1], InputTypes[2]
    TimeSlots m_slots;
    EdgeFlags m_edges;
    bool m_pumping = false;
    std::deque<PendingInput> m_pending;
    struct FormattedTime
    {
        bool valid = false;
        std::uint64_t bits = 0;
        std::string text;
    };
    std::array<FormattedTime, 4> m_statsTexts;
    // The last ignored differential the observers heard of, while the slots hold its times.
    std::optional<IgnoredEvaluation> m_lastIgnored;
};

} // namespace kv
