// The exports run from the command line, without a display or a window.
#pragma once

#include "app/commandline.h"

#include <cstdio>

namespace kv {

// Reads the program's journal folder and writes the command's CSV and/or PDF file of the
// measurements of its days (ignored differentials left out, as the window does by default).
// Makes its own application object (a GUI one, on the offscreen platform, only to paint a
// PDF), so no display is needed;
// never touches the settings file or the controller socket. Returns the exit status: 0, or
// 1 with a one-line reason on `errors`.
int runHeadlessExport(const CommandLine &command, int argc, char *argv[], std::FILE *errors);

} // namespace kv
