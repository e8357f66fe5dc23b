/*
 * Builds the program's key list as one fixed string, one key and its action per line, with lines
 * joined by "\n". It reads no state, so every call gives the same text.
 */
#include "ui/measuring/keyboardshortcuts.h"

namespace kv {

QString keyboardShortcutsText()
{
    // There is no newline after the last line, so the text ends on the Ctrl+S entry.
    return QStringLiteral("A, B (held): input 1, input 2, in every window\n"
                          "Alt+L: show or hide the event log\n"
                          "Alt+T: show or hide the exchange timeline\n"
                          "Alt+H: show or hide the results history\n"
                          "Alt+M: show or hide the Meet window\n"
                          "Page Down, Page Up: the start list's next or previous heat\n"
                          "Ctrl+Q: exit, saving the settings\n"
                          "F1: this list\n"
                          "Esc: hide the readout\n"
                          "Ctrl+S: save the exchange timeline as PNG");
}

} // namespace kv
