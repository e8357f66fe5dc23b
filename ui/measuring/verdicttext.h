// A verdict said in words, for everyone who cannot tell the readout's lime from its red.
#pragma once

#include "core/outputs.h"
#include "core/readoutdecision.h"

#include <QString>

#include <optional>

namespace kv {

// A verdict in words: "acceptable" or "early".
QString verdictWord(Verdict verdict);

// The readout's text with its verdict, for those who cannot tell lime from red:
// "0.30, acceptable", "0.05, early"; the text alone without a verdict.
QString readoutSpokenText(const QString &text, std::optional<Verdict> verdict);

// The last differential for the strip: "last: 0.30 acceptable", "last: 0.05 early",
// "last: ignored (more than 2 s)".
QString lastDifferentialText(const EvaluatedDifferential &differential);

} // namespace kv
