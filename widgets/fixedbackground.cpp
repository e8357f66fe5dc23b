/*
 * Pins a palette's window and base colours to one background and picks text that reads on it:
 * black when the background's lightness is 128 or more, white otherwise, in the active and
 * inactive groups. The disabled group gets the same background but keeps its own text colours
 * unless their lightness differs from the background's by less than 96; only those turn grey.
 */
#include "widgets/fixedbackground.h"

#include <cstdlib>

namespace kv {

namespace {

constexpr QPalette::ColorRole TextRoles[] = { QPalette::WindowText, QPalette::Text };

bool isLight(const QColor &colour) { return colour.lightness() >= 128; }

bool readsOn(const QColor &text, const QColor &background)
{
    return std::abs(text.lightness() - background.lightness()) >= 96;
}

} // namespace

QPalette withFixedBackground(QPalette colours, const QColor &background)
{
    const QColor text = isLight(background) ? QColor(Qt::black) : QColor(Qt::white);
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        colours.setColor(group, QPalette::Window, background);
        colours.setColor(group, QPalette::Base, background);
        for (const QPalette::ColorRole role : TextRoles)
            colours.setColor(group, role, text);
    }
    colours.setColor(QPalette::Disabled, QPalette::Window, background);
    colours.setColor(QPalette::Disabled, QPalette::Base, background);
    for (const QPalette::ColorRole role : TextRoles) {
        if (!readsOn(colours.color(QPalette::Disabled, role), background))
            colours.setColor(QPalette::Disabled, role, QColor(Qt::gray));
    }
    return colours;
}

} // namespace kv
