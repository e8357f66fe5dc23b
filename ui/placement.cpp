// First placement of windows, kept on the screen.
#include "ui/placement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kv {

// Centres on the anchor's frame centre, or on the available centre of the window's own screen when
// there is no anchor. With no screen the window is centred on (0,0) and not clamped.
void placeCentredOver(QWidget &window, const QWidget *anchor)
{
    const QScreen *screen = anchor ? anchor->screen() : window.screen();
    QRect placed = window.frameGeometry();
    placed.moveCenter(anchor ? anchor->frameGeometry().center()
                             : (screen ? screen->availableGeometry().center() : QPoint()));
    if (screen) {
        const QRect area = screen->availableGeometry();
        // The right-edge bound comes first and the left edge wins. For example, an area from 0 to
        // 1919 and a width of 2000 give max(0, min(x, -80)), which is 0.
        placed.moveLeft(
            std::max(area.left(), std::min(placed.left(), area.right() + 1 - placed.width())));
        placed.moveTop(
            std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height())));
    }
    window.move(placed.topLeft());
}

} // namespace kv
