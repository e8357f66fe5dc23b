// Fonts and colours of the windows.
#include "ui/shared/windowstyle.h"

namespace kv {

// Sets only family, pixel size and weight; everything else keeps QFont's defaults.
QFont designFont(const QString &family, int pixels, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFont verdana(int pixels, bool bold) { return designFont(QStringLiteral("Verdana"), pixels, bold); }

VerdictColors verdictColors(Verdict verdict)
{
    // Acceptable gets one colour pair; every other verdict, Early included, gets the other.
    if (verdict == Verdict::Acceptable)
        return { QColor(0, 255, 0), QColor(0, 0, 0) };
    return { QColor(255, 0, 0), QColor(255, 255, 255) };
}

} // namespace kv
