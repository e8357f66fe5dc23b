// What the exchange timeline tests share: events and differentials made the way the
// timing core makes them.
#pragma once

#include "core/pairrules.h"
#include "core/readoutdecision.h"
#include "core/timelinerecorder.h"
#include "tests/common/settableclock.h"

#include <initializer_list>

namespace kv::test {

inline kv::RecordedEvent inputEvent(int input, EventKind kind, double t)
{
    return { input, kind, EventSource::Controller, readingAtSeconds(t), t, std::string() };
}

// The differential the core evaluates for the pair with these two slot times.
inline kv::EvaluatedDifferential differential(InputType type1, InputType type2, double first,
                                              double second)
{
    const double d = first - second;
    return { type1, type2, d, kv::decideReadout(d, type1, type2, {}), kv::PairRules(type1, type2),
             first, second };
}

inline void feed(kv::ExchangeRecorder &recorder, std::initializer_list<kv::RecordedEvent> events)
{
    for (const auto &e : events)
        recorder.eventRecorded(e);
}

// A relay takeover, Touchpad on input 1 and Starting Block on input 2: the block is
// pressed at 10.000 s, the pad touched at 50.000 s and released at 50.600 s, the block
// released at 50.300 s, which completes the rule: d = +0.300 s.
inline void feedTakeover(kv::ExchangeRecorder &recorder, double blockRelease = 50.3)
{
    using enum EventKind;
    feed(recorder,
         { inputEvent(2, Down, 10.0), inputEvent(1, Down, 50.0), inputEvent(2, Up, blockRelease) });
    recorder.differentialEvaluated(
        differential(InputKind::Touchpad, InputKind::StartingBlock, blockRelease, 50.0));
    feed(recorder, { inputEvent(1, Up, 50.6) });
}

} // namespace kv::test
