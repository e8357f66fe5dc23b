// Where a window goes when it is first shown.
#pragma once

class QWidget;

namespace kv {

// Moves `window` so that it is centred over `anchor` (over its screen when `anchor` is
// null), kept inside that screen's available area so that its title bar and top rows
// stay reachable.
void placeCentredOver(QWidget &window, const QWidget *anchor);

} // namespace kv
