/*
 * Turns start-list and reading data into the sheet's words. eventDescription builds on
 * strokeWords, readingText formats d with an explicit sign from the reading's hundredths, and
 * verdictTitle names the verdict.
 */
#include "ui/reports/takeoversheettext.h"

#include "core/textformats.h"

#include <cstdlib>

namespace kv {

namespace {

QString strokeWords(const QString &stroke)
{
    struct StrokeWords
    {
        const char *stroke;
        const char *words;
    };
    static constexpr StrokeWords Known[] = {
        { "FREE", "freestyle" }, { "BACK", "backstroke" }, { "BREAST", "breaststroke" },
        { "FLY", "butterfly" },  { "MEDLEY", "medley" },
    };
    for (const StrokeWords &known : Known) {
        // Matching is exact and case-sensitive, so a code not in the table, lower-case codes
        // included, falls back to its own lower case.
        if (stroke == QLatin1String(known.stroke))
            return QString::fromLatin1(known.words);
    }
    return stroke.toLower();
}

} // namespace

QString eventDescription(const MeetEvent &event)
{
    const QString swim
        = QStringLiteral("%1 m %2").arg(event.distance).arg(strokeWords(event.stroke));
    if (!event.isRelay())
        return swim;
    return QStringLiteral("%1 x %2 relay").arg(event.relayCount).arg(swim);
}

QString readingText(const EntryReading &reading)
{
    // Only a d of exactly zero prints without a sign. Every other reading takes its sign from dMs
    // itself, so one that rounds to zero hundredths still shows its direction, as "-0.00 s" or
    // "+0.00 s".
    if (reading.dMs == 0)
        return QStringLiteral("0.00 s");
    // The hundredths the results file gives, in the readout's seconds.
    const int hundredths = readingHundredths(reading);
    const QString seconds
        = QString::fromStdString(formatHundredths(10 * std::abs(hundredths), LocaleSeparators {}));
    return (reading.dMs < 0 ? QStringLiteral("-") : QStringLiteral("+")) + seconds
        + QStringLiteral(" s");
}

QString verdictTitle(Verdict verdict)
{
    return verdict == Verdict::Early ? QStringLiteral("Early") : QStringLiteral("Acceptable");
}

} // namespace kv
