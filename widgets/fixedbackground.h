// Fixed backgrounds of the windows (white panels and dialogs) keep their text readable under
// any desktop palette, a dark one included.
#pragma once

#include <QColor>
#include <QPalette>

namespace kv {

// colours with background as the window and field colour, and text that reads on it: black
// on a light background, white on a dark one. Disabled text keeps the palette's colour when
// it reads on the background, else a mid grey. Buttons keep the palette's own colours.
QPalette withFixedBackground(QPalette colours, const QColor &background);

} // namespace kv
