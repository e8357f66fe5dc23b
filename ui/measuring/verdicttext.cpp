/*
 * Puts a verdict into words, both alone and joined to the readout or the last differential, so the
 * verdict can be read or spoken without telling colours apart.
 */
#include "ui/measuring/verdicttext.h"

namespace kv {

QString verdictWord(Verdict verdict)
{
    // Any verdict other than Acceptable reads as early.
    return verdict == Verdict::Acceptable ? QStringLiteral("acceptable") : QStringLiteral("early");
}

QString readoutSpokenText(const QString &text, std::optional<Verdict> verdict)
{
    return verdict ? text + QStringLiteral(", ") + verdictWord(*verdict) : text;
}

QString lastDifferentialText(const EvaluatedDifferential &differential)
{
    if (!differential.shown)
        return QStringLiteral("last: ignored (more than 2 s)");
    return QStringLiteral("last: ") + QString::fromStdString(differential.shown->text)
        + QLatin1Char(' ') + verdictWord(differential.shown->verdict);
}

} // namespace kv
