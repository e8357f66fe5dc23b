// The program's entry: creates the four windows in their fixed order and runs the loop.
#include "app/applicationsetup.h"
#include "app/programwindows.h"
#include "core/wallclock.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    kv::setUpApplication();

    kv::SystemWallClock clock;
    kv::ProgramWindows windows(clock, kv::ProgramWindows::defaultJournalDirectory());
    QObject::connect(&windows.MainForm, &kv::TMainForm::closed, &application, &QApplication::quit);

    windows.MainForm.show();
    return QApplication::exec();
}
