// Fonts and colours of the windows.
#include "ui/windowstyle.h"

QFont designFont(const QString &family, int pixels, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFont verdana(int pixels, bool bold)
{
    return designFont(QStringLiteral("Verdana"), pixels, bold);
}

QColor colorOf(kv::Rgb rgb)
{
    return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}
