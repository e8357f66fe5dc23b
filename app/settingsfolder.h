// Started from the desktop entry, the program keeps its settings in the configuration
// folder beside kv330.conf, since launchers start programs in "/" or any folder. From a
// terminal it keeps them in the working folder, where the program has always kept them.
#pragma once

#include <QString>

namespace kv {

// The desktop entry's option.
inline constexpr char SettingsInConfigOption[] = "--settings-in-config";

// Creates the configuration folder ($XDG_CONFIG_HOME/kv330, or ~/.config/kv330) when
// missing and makes it the working folder, so the settings file is read and written there.
// On failure the working folder stays as it was and the reason is returned; empty on
// success.
QString useConfigFolderAsWorkingFolder();

} // namespace kv
