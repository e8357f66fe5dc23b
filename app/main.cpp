// The program's entry: creates the four windows in their fixed order and runs the loop.
#include "app/applicationsetup.h"
#include "core/wallclock.h"
#include "ui/programwindows.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    setUpApplication();

    kv::SystemWallClock clock;
    ProgramWindows windows(clock, ProgramWindows::defaultJournalDirectory());
    QObject::connect(&windows.MainForm, &TMainForm::closed, &application, &QApplication::quit);

    windows.MainForm.show();
    return QApplication::exec();
}
