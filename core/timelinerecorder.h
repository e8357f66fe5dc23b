// The exchange recorder: keeps the events of the running measurement and freezes a
// snapshot of it for every evaluated differential, for the exchange timeline.
#pragma once

#include "core/outputs.h"

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

// One evaluated differential with the events that led to it.
struct ExchangeMeasurement
{
    // Recorded events per input, indexed by input number 1..2 (index 0 stays empty), in
    // the order they were recorded; at most ExchangeRecorder::EventsPerInput each.
    std::array<std::vector<RecordedEvent>, 3> events;
    // Older events of each input that the cap let go, indexed like `events`.
    std::array<std::size_t, 3> droppedEvents {};
    InputType input1Type = 0;
    InputType input2Type = 0;
    // The pair's rule; empty when the pair has none. Its two slot times in seconds since
    // local midnight, 0 for an empty slot; d = firstTime - secondTime.
    std::optional<PairRule> rule;
    double firstTime = 0;
    double secondTime = 0;
    double d = 0;
    // The acceptance threshold of the pair in seconds: TakeoverTolerance or 0.
    double threshold = 0;
    // What the readout showed; empty when d was ignored for its size.
    std::optional<ReadoutDecision> shown;

    bool ignored() const { return !shown.has_value(); }
};

// Observes the timing core on the window thread. Events collect from the last shown
// differential on; each evaluated differential freezes them into a measurement. A shown
// differential then starts an empty collection, an ignored one keeps collecting, as the
// core keeps its time slots.
class ExchangeRecorder final : public TimingObserver
{
public:
    // A held key repeats for as long as it is held: only this many of the latest events
    // of each input are kept.
    static constexpr std::size_t EventsPerInput = 300;

    using MeasurementHandler = std::function<void(const ExchangeMeasurement &measurement)>;

    // Called after every new measurement, on the window thread, from inside the core's
    // evaluation; it must not feed events back into the core.
    void setMeasurementHandler(MeasurementHandler handler) { m_handler = std::move(handler); }

    void eventRecorded(const RecordedEvent &event) override;
    void differentialEvaluated(const EvaluatedDifferential &differential) override;

    // The last measurement, shown or ignored; empty before the first differential.
    const std::optional<ExchangeMeasurement> &lastMeasurement() const { return m_last; }
    // Events collected since the last shown differential, of input 1 or 2.
    std::size_t pendingEvents(int input) const;

private:
    std::array<std::deque<RecordedEvent>, 3> m_pending;
    std::array<std::size_t, 3> m_dropped {};
    std::optional<ExchangeMeasurement> m_last;
    MeasurementHandler m_handler;
};

} // namespace kv
