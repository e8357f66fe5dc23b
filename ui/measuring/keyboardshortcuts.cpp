#include "ui/measuring/keyboardshortcuts.h"

namespace kv {

QString keyboardShortcutsText()
{
    return QStringLiteral("A, B (held): input 1, input 2, in every window\n"
                          "Alt+L: show or hide the event log\n"
                          "Alt+T: show or hide the exchange timeline\n"
                          "Alt+H: show or hide the results history\n"
                          "Ctrl+Q: exit, saving the settings\n"
                          "F1: this list\n"
                          "Esc: hide the readout\n"
                          "Ctrl+S: save the exchange timeline as PNG");
}

} // namespace kv
