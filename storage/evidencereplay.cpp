// Replaying a journal day through the exchange recorder.
#include "storage/evidencereplay.h"

#include "core/pairrules.h"
#include "storage/journalreader.h"

namespace kv {

namespace {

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

} // namespace

ReplayedMeasurements replayMeasurements(std::string_view journalText, const MeasurementKeys &wanted)
{
    ReplayedMeasurements found;
    ExchangeRecorder recorder;
    JournalParser parser(kindBit(JournalRecordKind::Event)
                         | kindBit(JournalRecordKind::Differential));
    parser.parse(journalText, [&](const JournalRecord &record) {
        if (record.kind == JournalRecordKind::Event) {
            const auto event = readEvent(record);
            if (!event)
                return false;
            recorder.eventRecorded({ event->input, event->edge, event->source,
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
        const double d = bothTimes
            ? differentialOf(differential->firstTime, differential->secondTime)
            : differential->d;
        EvaluatedDifferential evaluated {
            differential->input1Type, differential->input2Type, d, std::nullopt, differential->rule,
            differential->firstTime,  differential->secondTime
        };
        if (differential->shown)
            evaluated.shown
                = ReadoutDecision { differential->verdict, std::string(differential->readoutText) };
        recorder.differentialEvaluated(evaluated);
        if (wanted.contains(differential->key) && recorder.lastMeasurement())
            found.insert_or_assign(differential->key, *recorder.lastMeasurement());
        return true;
    });
    return found;
}

std::optional<ExchangeMeasurement> replayMeasurement(const std::string &path,
                                                     const MeasurementKey &key)
{
    std::string error;
    const auto text = readJournalFile(path, error);
    if (!text)
        return std::nullopt;
    auto found = replayMeasurements(*text, { key });
    const auto measurement = found.find(key);
    if (measurement == found.end())
        return std::nullopt;
    return std::move(measurement->second);
}

} // namespace kv
