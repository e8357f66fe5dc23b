// The windows (and the PDF export, which paints with the toolkit too) live in a module of
// their own beside the controller library, which the program loads only when it needs them:
// so --help, --version and the CSV export load no GUI library and start as fast as a bare
// core application.
#pragma once

#include "app/commandline.h"

#include <cstdio>

namespace kv {

// The module's one entry: runs `command` (the windows, or an export with a PDF) as main()
// would and returns the exit status. The program and its module are built and installed
// together, so the command crosses as it is.
extern "C" [[gnu::visibility("default")]] int kv330WindowsMain(const CommandLine &command,
                                                               int &argc, char *argv[]);
inline constexpr char WindowsEntryName[] = "kv330WindowsMain";

// Loads the module from the folder the program's RUNPATH names, beside the controller
// library, and runs its entry; a module that cannot be loaded (a broken installation) is
// said in one line on `errors`, and the status is 1.
int runWindowsModule(const CommandLine &command, int &argc, char *argv[], std::FILE *errors);

} // namespace kv
