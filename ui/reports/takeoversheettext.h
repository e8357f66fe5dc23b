// The words of the takeover sheet: an event as officials say it, a reading as the readout
// shows it, and its verdict in words, so that the sheet reads the same in black and white.
#pragma once

#include "core/readoutdecision.h"
#include "meet/lenexwriter.h"
#include "meet/startlist.h"

#include <QString>

namespace kv {

// "4 x 100 m freestyle relay", "100 m backstroke"; a stroke the sheet has no words for is
// given as the start list names it, in lower case.
QString eventDescription(const MeetEvent &event);

// "+0.14 s", "-0.05 s", "0.00 s": d in seconds with its sign and the readout's two decimals,
// rounded as the readout rounds (halves away from zero), except that an acceptable takeover
// before the touch is cut, not rounded, as the readout cuts it (-39 ms reads "-0.03 s").
QString readingText(const EntryReading &reading);

// "Acceptable" or "Early", as a column of the sheet gives it.
QString verdictTitle(Verdict verdict);

} // namespace kv
