// Replaying a journal day through the exchange recorder.
#include "storage/evidencereplay.h"

#include "core/pairrules.h"
#include "storage/journalreader.h"

namespace kv {

namespace {

// Splits the clock time's milliseconds into fields: 45,296,789 ms gives 12 h, 34 min, 56 s, 789
// ms, with the hour not wrapped at 24.
ClockReading readingOf(double clockTime)
{
    const std::int32_t ms = millisecondsOf(clockTime);
    ClockReading reading;
    reading.hour = ms / 3'600'000;
    reading.minute = ms / 60'000 % 60;
    reading.second = ms / 1000 % 60;
    reading.millisecond = ms % 1000;
    return reading;
}

// The recorder fed record by record, keeping the wanted measurements as they freeze.
class DayReplay final
{
public:
    // Keeps a reference to wanted, so the set must outlive the replay; in replayMeasurement the
    // one-key set lives through the whole call.
    explicit DayReplay(const MeasurementKeys &wanted)
        : m_wanted(wanted)
    {
    }

    // The parser is asked for these two kinds alone, so feed never sees any other.
    static JournalKindMask kinds()
    {
        return kindBit(JournalRecordKind::Event) | kindBit(JournalRecordKind::Differential);
    }

    // As the parser's handler, returns false when the record's fields do not read; an event goes
    // to the recorder as it is, a differential once its d is settled.
    bool feed(const JournalRecord &record)
    {
        if (record.kind == JournalRecordKind::Event) {
            const auto event = readEvent(record);
            if (!event)
                return false;
            m_recorder.eventRecorded({ event->input, event->edge, event->source,
                                       readingOf(event->clockTime), event->clockTime,
                                       std::string(event->logText) });
            return true;
        }
        const auto differential = readDifferential(record);
        if (!differential)
            return false;
        // The core computed d from the two rule times, as it does here.
        const bool bothTimes = differential->rule && differential->firstTime != 0.0
            && differential->secondTime != 0.0;
        // A time of zero counts as missing: with a rule and both times, d is computed again;
        // otherwise the journal's stored d stands.
        const double d = bothTimes
            ? differentialOf(differential->firstTime, differential->secondTime)
            : differential->d;
        EvaluatedDifferential evaluated {
            differential->input1Type, differential->input2Type, d, std::nullopt, differential->rule,
            differential->firstTime,  differential->secondTime
        };
        // The readout is attached only when the journal says one was shown; otherwise shown stays
        // empty.
        if (differential->shown)
            evaluated.shown
                = ReadoutDecision { differential->verdict, std::string(differential->readoutText) };
        m_recorder.differentialEvaluated(evaluated);
        // A key frozen again later in the day replaces the earlier measurement, so the last one
        // wins.
        if (m_wanted.contains(differential->key) && m_recorder.lastMeasurement())
            m_found.insert_or_assign(differential->key, *m_recorder.lastMeasurement());
        return true;
    }

    // Moves the found measurements out; call it once, after feeding ends.
    ReplayedMeasurements take() { return std::move(m_found); }

private:
    const MeasurementKeys &m_wanted;
    ExchangeRecorder m_recorder;
    ReplayedMeasurements m_found;
};

} // namespace

ReplayedMeasurements replayMeasurements(std::string_view journalText, const MeasurementKeys &wanted)
{
    DayReplay replay(wanted);
    JournalParser parser(DayReplay::kinds());
    // The parse's own result is not looked at; the measurements found so far are returned either
    // way.
    parser.parse(journalText, [&](const JournalRecord &record) { return replay.feed(record); });
    return replay.take();
}

std::optional<ReplayedMeasurements> replayJournalFile(const std::string &path,
                                                      const MeasurementKeys &wanted)
{
    DayReplay replay(wanted);
    JournalParser parser(DayReplay::kinds());
    std::string error;
    // The reason left in error is dropped; a file that cannot be read just gives none.
    if (!parseJournalFile(
            path, parser, [&](const JournalRecord &record) { return replay.feed(record); }, error))
        return std::nullopt;
    return replay.take();
}

std::optional<ExchangeMeasurement> replayMeasurement(const std::string &path,
                                                     const MeasurementKey &key)
{
    // A file that cannot be read and a file without the key both give none, so the caller cannot
    // tell them apart.
    auto found = replayJournalFile(path, { key });
    if (!found)
        return std::nullopt;
    const auto measurement = found->find(key);
    if (measurement == found->end())
        return std::nullopt;
    return std::move(measurement->second);
}

} // namespace kv
