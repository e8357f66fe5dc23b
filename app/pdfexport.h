// The headless export with a PDF, painted with the toolkit; part of the windows' module, so
// the CSV export alone loads no GUI library.
#pragma once

#include "app/commandline.h"

#include <cstdio>

namespace kv {

// As `runHeadlessExport`, and paints the command's PDF too: with a GUI application object of
// its own on the offscreen platform, which has the fonts and needs no display.
int runPdfExport(const CommandLine &command, int &argc, char *argv[], std::FILE *errors);

} // namespace kv
