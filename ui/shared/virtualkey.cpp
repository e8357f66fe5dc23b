// Layout-independent key codes from Qt key events.
#include "ui/shared/virtualkey.h"

#include <QKeyEvent>

namespace kv {

std::uint16_t virtualKeyOf(const QKeyEvent &event)
{
    const int key = event.key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        // Qt's letter codes are the upper-case ASCII codes, independent of Shift and
        // Caps Lock, as the keyboard simulation expects.
        return static_cast<std::uint16_t>(key);
    }
    if (key == Qt::Key_Escape)
        return VirtualKey::Escape;
    if (key == Qt::Key_F1)
        return VirtualKey::F1;
    if (key == Qt::Key_PageUp)
        return VirtualKey::PageUp;
    if (key == Qt::Key_PageDown)
        return VirtualKey::PageDown;
    if (key == Qt::Key_Comma && event.modifiers().testFlag(Qt::KeypadModifier))
        return VirtualKey::Separator;
    return 0;
}

} // namespace kv
