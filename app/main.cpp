// The program's entry: creates the four windows in their fixed order and runs the loop.
#include "assets/pictureresources.h"
#include "core/wallclock.h"
#include "ui/programwindows.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(ApplicationTitle);
    QApplication::setDesktopFileName(QStringLiteral("kv330-vivido-vizid"));
    QApplication::setWindowIcon(kv::applicationIcon());
    // Closing the main window ends the program, whatever else is open.
    QApplication::setQuitOnLastWindowClosed(false);

    kv::SystemWallClock clock;
    ProgramWindows windows(clock);
    QObject::connect(&windows.MainForm, &TMainForm::closed, &application, &QApplication::quit);

    windows.MainForm.show();
    return QApplication::exec();
}
