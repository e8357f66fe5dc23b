// The program's entry: creates the four windows in their fixed order and runs the loop.
#include "app/applicationsetup.h"
#include "app/programwindows.h"
#include "app/settingsfolder.h"
#include "app/stopsignals.h"
#include "core/wallclock.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // Before QApplication and the controller library start their threads.
    kv::blockStopSignals();
    QApplication application(argc, argv);
    kv::setUpApplication();
    // QApplication has taken its own options out of argv.
    if (argc > 1 && std::strcmp(argv[1], kv::SettingsInConfigOption) == 0) {
        const QString problem = kv::useConfigFolderAsWorkingFolder();
        if (!problem.isEmpty())
            std::fprintf(stderr, "kv330-vivido-vizid: settings stay in the working folder: %s\n",
                         qPrintable(problem));
    }

    kv::SystemWallClock clock;
    kv::ProgramWindows windows(clock, kv::ProgramWindows::defaultJournalDirectory());
    QObject::connect(&windows.MainForm, &kv::TMainForm::closed, &application, &QApplication::quit);
    // Stopped by the system, the program ends as with Exit: the loop returns, the windows and
    // the journal are taken down in order and the controller socket goes with the library.
    kv::StopSignals stopSignals;
    QObject::connect(
        &stopSignals, &kv::StopSignals::received, &application, [&windows](int signalNumber) {
            QCoreApplication::exit(kv::closeForStopSignal(windows.MainForm, signalNumber, stderr));
        });

    windows.MainForm.show();
    return QApplication::exec();
}
