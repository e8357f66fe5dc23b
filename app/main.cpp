// The program's entry: reads the command line, then either exports without a window or
// creates the four windows in their fixed order and runs the loop.
#include "app/applicationsetup.h"
#include "app/commandline.h"
#include "app/headlessexport.h"
#include "app/platformchoice.h"
#include "app/programidentity.h"
#include "app/programwindows.h"
#include "app/settingsfolder.h"
#include "app/stopsignals.h"
#include "core/wallclock.h"

#include <QApplication>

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
        return kv::runHeadlessExport(command, argc, argv, stderr);
    case kv::CommandLine::Action::Run:
        break;
    }

    // On a Wayland session the windows run on X (XWayland), where they can be placed and the
    // readout kept on top, unless the user chose a platform. Set before any thread starts.
    const std::string platform = kv::chooseWindowPlatform(
        kv::platformEnvironment(), std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    if (!platform.empty())
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);

    // Before QApplication and the controller library start their threads.
    kv::blockStopSignals();
    QApplication application(argc, argv);
    kv::setUpApplication();
    if (command.settingsInConfig) {
        const QString problem = kv::useConfigFolderAsWorkingFolder();
        if (!problem.isEmpty())
            std::fprintf(stderr, "kv330-vivido-vizid: settings stay in the working folder: %s\n",
                         qPrintable(problem));
    }

    kv::SystemWallClock clock;
    kv::ProgramWindows windows(clock, kv::defaultJournalDirectory());
    QObject::connect(&windows.MainForm, &kv::TMainForm::closed, &application, &QApplication::quit);
    // Stopped by the system, the program ends as with Exit: the loop returns, the windows and
    // the journal are taken down in order and the controller socket goes with the library.
    kv::StopSignals stopSignals;
    QObject::connect(&stopSignals, &kv::StopSignals::received, &application,
                     [&windows](int signalNumber) {
                         kv::answerStopSignal(windows.MainForm, signalNumber, stderr);
                     });

    windows.MainForm.show();
    const int status = QApplication::exec();
    // What reached the program since (after Exit, all it had) is journaled before it ends.
    return windows.closeJournal(stderr) ? status : std::max(status, 1);
}
