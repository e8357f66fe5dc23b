// Keeps every event and differential the timing core reports, in order.
#pragma once

#include "core/outputs.h"

#include <vector>

namespace kv::test {

class RecordingObserver final : public kv::TimingObserver
{
public:
    void eventRecorded(const kv::RecordedEvent &event) override { events.push_back(event); }
    void differentialEvaluated(const kv::EvaluatedDifferential &differential) override
    {
        differentials.push_back(differential);
    }
    std::vector<kv::RecordedEvent> events;
    std::vector<kv::EvaluatedDifferential> differentials;
};

} // namespace kv::test
