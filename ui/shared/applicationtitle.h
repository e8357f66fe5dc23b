// The program's name as its windows and the toolkit show it.
#pragma once

#include <QString>

namespace kv {

// The title of the program's taskbar entry and of its error boxes, and the application's
// name, which names its data folder.
inline const QString ApplicationTitle = QStringLiteral("KV330 Vivido Vizid");

} // namespace kv
