// Collecting events and freezing measurements for the exchange timeline.
#include "core/timelinerecorder.h"

#include "core/pairrules.h"

namespace kv {

namespace {

bool isInput(int input) { return input == 1 || input == 2; }

} // namespace

void ExchangeRecorder::eventRecorded(const RecordedEvent &event)
{
    if (!isInput(event.input))
        return;
    const auto i = static_cast<std::size_t>(event.input);
    auto &pending = m_pending[i];
    pending.push_back(event);
    if (pending.size() > EventsPerInput) {
        pending.pop_front();
        ++m_dropped[i];
    }
}

void ExchangeRecorder::differentialEvaluated(const EvaluatedDifferential &differential)
{
    ExchangeMeasurement measurement;
    for (std::size_t i = 1; i < m_pending.size(); ++i) {
        measurement.events[i].assign(m_pending[i].begin(), m_pending[i].end());
        measurement.droppedEvents[i] = m_dropped[i];
    }
    measurement.input1Type = differential.input1Type;
    measurement.input2Type = differential.input2Type;
    measurement.rule = differential.rule;
    measurement.firstTime = differential.firstTime;
    measurement.secondTime = differential.secondTime;
    measurement.d = differential.d;
    measurement.threshold = isTolerancePair(differential.input1Type, differential.input2Type)
        ? TakeoverTolerance
        : 0.0;
    measurement.shown = differential.shown;

    // A shown differential clears the core's slots: what follows belongs to the next
    // measurement. An ignored one leaves the slots, and so the evidence, in place.
    if (differential.shown) {
        for (auto &pending : m_pending)
            pending.clear();
        m_dropped = {};
    }

    m_last = std::move(measurement);
    if (m_handler)
        m_handler(*m_last);
}

std::size_t ExchangeRecorder::pendingEvents(int input) const
{
    return isInput(input) ? m_pending[static_cast<std::size_t>(input)].size() : 0;
}

} // namespace kv
