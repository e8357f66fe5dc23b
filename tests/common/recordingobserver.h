// Keeps every event and differential the timing core reports, in order.
#pragma once

#include "core/outputs.h"

#include <string>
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
    // The events from the first-th on as "D1 U2": a Down of input 1, then an Up of input 2.
    std::string edges(std::size_t first = 0) const
    {
        std::string out;
        for (std::size_t i = first; i < events.size(); ++i) {
            if (!out.empty())
                out += ' ';
            out += events[i].kind == kv::EventKind::Down ? 'D' : 'U';
            out += std::to_string(events[i].input);
        }
        return out;
    }

    std::vector<kv::RecordedEvent> events;
    std::vector<kv::EvaluatedDifferential> differentials;
};

} // namespace kv::test
