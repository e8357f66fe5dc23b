// Fonts and colours as the windows' descriptions give them.
#pragma once

#include "core/readoutdecision.h"

#include <QColor>
#include <QFont>
#include <QString>

namespace kv {

// A font of the given family with a character height in pixels (at 96 pixels per inch;
// scaled with the display like every other size).
QFont designFont(const QString &family, int pixels, bool bold = false);

// Verdana, the face of every window but the event log.
QFont verdana(int pixels, bool bold = false);

// The one place a verdict's colours are chosen, for the readout and for the timeline's
// badge: lime green with black digits when acceptable, red with white digits when early.
struct VerdictColors
{
    QColor background; // the readout window's and TimeMain's
    QColor text; // TimeMain's digits
};
VerdictColors verdictColors(Verdict verdict);

} // namespace kv
