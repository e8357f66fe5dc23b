// What the program is called and where its journal goes: shared by the windows and the
// headless exports, which must not bring the windows with them.
#pragma once

#include <QString>

namespace kv {

// The application's name, which names its data folder (the journal's). Call right after
// creating the application object.
void setApplicationIdentity();

// Where the journal goes unless told otherwise: ~/.local/share/kv330 (under
// XDG_DATA_HOME). The files of the folder earlier versions used,
// "~/.local/share/KV330 Vivido Vizid", are moved there when it still exists; what cannot
// be moved is said on standard error and left in place.
QString defaultJournalDirectory();

} // namespace kv
