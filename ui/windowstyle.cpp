// Fonts and colours of the windows.
#include "ui/windowstyle.h"

namespace kv {

QFont designFont(const QString &family, int pixels, bool bold)
{
    // The family is looked up by name, and the size is set in pixels rather than points.
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFont verdana(int pixels, bool bold) { return designFont(QStringLiteral("Verdana"), pixels, bold); }

QColor colorOf(Rgb rgb)
{
    // Unpacks 0xRRGGBB: bits 16 to 23 red, 8 to 15 green, 0 to 7 blue; bits above 23 are ignored.
    return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

} // namespace kv
