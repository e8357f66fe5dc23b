// The program's entry: reads the command line, then answers it, exports the CSV without a
// window, or hands over to the windows' module, which loads the GUI libraries.
#include "app/commandline.h"
#include "app/headlessexport.h"
#include "app/windowsmodule.h"
#include "base/lane.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char *argv[])
{
    // Before any application object, so --help and --version need no display.
    const kv::CommandLine command
        = kv::parseCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    switch (command.action) {
    case kv::CommandLine::Action::Help:
        std::fputs(kv::helpText().c_str(), stdout);
        return 0;
    case kv::CommandLine::Action::Version:
        std::fputs(kv::versionText().c_str(), stdout);
        return 0;
    case kv::CommandLine::Action::Refuse:
        std::fprintf(stderr, "%s\n", command.error.c_str());
        if (command.showUsage)
            std::fputs(kv::usageText().c_str(), stderr);
        return 2;
    case kv::CommandLine::Action::Export:
        if (command.pdfPath.empty())
            return kv::runHeadlessExport(command, argc, argv, stderr);
        break;
    case kv::CommandLine::Action::Run:
        break;
    }
    // The controller library reads its lane from the environment when it starts: this
    // process's lane, or none, whatever was there before.
    if (command.lane != kv::NoLane)
        setenv(kv::LaneEnvironmentVariable, std::to_string(command.lane).c_str(), 1);
    else
        unsetenv(kv::LaneEnvironmentVariable);
    return kv::runWindowsModule(command, argc, argv, stderr);
}
