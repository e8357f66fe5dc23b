// Journal days written by the real session journal for the history tests: measurements made
// the way the timing core reports them, with the live timeline's recorder beside them.
#pragma once

#include "core/pairrules.h"
#include "core/readoutdecision.h"
#include "core/timelinerecorder.h"
#include "storage/sessionjournal.h"
#include "tests/common/settableclock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace kv::test {

class HistoryJournal final
{
public:
    // `beforeWrite`: the journal's write seam (SessionJournalOptions::beforeWrite).
    explicit HistoryJournal(const std::string &directory,
                            std::function<int(const std::string &)> beforeWrite = {})
    {
        SessionJournalOptions options;
        options.localDateTime = [this] { return m_now; };
        options.beforeWrite = std::move(beforeWrite);
        m_journal = std::make_unique<SessionJournal>(directory, SessionJournal::StatusCallback {},
                                                     options);
    }

    SessionJournal &journal() { return *m_journal; }
    // What the live exchange timeline drew for each measurement, in order.
    ExchangeRecorder &recorder() { return m_recorder; }

    // The day and time of day of the records that follow.
    void at(int year, int month, int day, double secondsOfDay)
    {
        const auto ms = static_cast<int>(std::lround(secondsOfDay * 1000));
        m_now
            = { year, month, day, ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000, 60 };
    }

    void event(int input, EventKind kind, double t)
    {
        const RecordedEvent recorded { input, kind, EventSource::Controller, readingAtSeconds(t),
                                       t,     "log" };
        m_journal->eventRecorded(recorded);
        m_recorder.eventRecorded(recorded);
    }

    // The differential the core evaluates for the pair with these two slot times.
    void differential(InputType type1, InputType type2, double first, double second)
    {
        const double d = differentialOf(first, second);
        const EvaluatedDifferential evaluated {
            type1, type2, d, decideReadout(d, type1, type2, {}), PairRules(type1, type2),
            first, second
        };
        m_journal->differentialEvaluated(evaluated);
        m_recorder.differentialEvaluated(evaluated);
    }

    bool flush() { return m_journal->waitUntilWritten(std::chrono::seconds(30)); }

private:
    LocalDateTime m_now;
    std::unique_ptr<SessionJournal> m_journal;
    ExchangeRecorder m_recorder;
};

} // namespace kv::test
