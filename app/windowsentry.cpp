// The windows' module's entry: creates the four windows in their fixed order and runs the
// loop, or paints an export's PDF.
#include "app/applicationsetup.h"
#include "app/lanetitles.h"
#include "app/pdfexport.h"
#include "app/platformchoice.h"
#include "app/programidentity.h"
#include "app/programwindows.h"
#include "app/runninglane.h"
#include "app/settingsfolder.h"
#include "app/stopsignals.h"
#include "app/windowsmodule.h"
#include "core/wallclock.h"
#include "kv330/socketpath.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kv {

namespace {

int runWindows(const CommandLine &command, int &argc, char *argv[])
{
    // On a Wayland session the windows run on X (XWayland), where they can be placed and the
    // readout kept on top, unless the user chose a platform. Set before any thread starts.
    const std::string platform = chooseWindowPlatform(
        platformEnvironment(), std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    if (!platform.empty())
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);

    // Before QApplication and the controller library start their threads.
    blockStopSignals();
    QApplication application(argc, argv);
    setUpApplication();
    if (command.settingsInConfig) {
        const QString problem = useConfigFolderAsWorkingFolder();
        if (!problem.isEmpty())
            std::fprintf(stderr, "kv330-vivido-vizid: settings stay in the working folder: %s\n",
                         qPrintable(problem));
    }

    // One process per lane: a second start of a lane shows the running one and ends before
    // it opens that lane's journal or takes its socket.
    std::unique_ptr<LaneTitles> laneTitles;
    if (command.lane != 0) {
        if (showRunningCopy(defaultSocketLocation(command.lane).path)) {
            std::fprintf(stderr, "kv330-vivido-vizid: %s\n", laneRunningText(command.lane).c_str());
            return 0;
        }
        laneTitles = std::make_unique<LaneTitles>(command.lane);
    }

    SystemWallClock clock;
    ProgramWindows windows(clock, defaultJournalDirectory(), command.lane);
    QObject::connect(&windows.MainForm, &TMainForm::closed, &application, &QApplication::quit);
    // Stopped by the system, the program ends as with Exit: the loop returns, the windows and
    // the journal are taken down in order and the controller socket goes with the library.
    StopSignals stopSignals;
    QObject::connect(
        &stopSignals, &StopSignals::received, &application,
        [&windows](int signalNumber) { answerStopSignal(windows.MainForm, signalNumber, stderr); });

    windows.MainForm.show();
    if (!command.startListPath.empty()) {
        // The meet's window with its start list, or the reason it could not be read.
        windows.Meet.show();
        windows.Meet.openStartList(QString::fromStdString(command.startListPath));
    }
    const int status = QApplication::exec();
    // What reached the program since (after Exit, all it had) is journaled before it ends.
    return windows.closeJournal(stderr) ? status : std::max(status, 1);
}

} // namespace

extern "C" int kv330WindowsMain(const CommandLine &command, int &argc, char *argv[])
{
    if (command.action == CommandLine::Action::Export)
        return runPdfExport(command, argc, argv, stderr);
    return runWindows(command, argc, argv);
}

} // namespace kv
