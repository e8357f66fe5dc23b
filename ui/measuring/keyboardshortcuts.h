// The program's keys, listed where a user finds them without the README: the main window's
// tooltip and its F1 window.
#pragma once

#include <QString>

namespace kv {

inline constexpr char KeyboardShortcutsTitle[] = "Keyboard Shortcuts";

// One key and what it does per line.
QString keyboardShortcutsText();

} // namespace kv
