// The program's entry: creates the four windows in their fixed order and runs the loop.
#include "assets/pictureresources.h"
#include "core/wallclock.h"
#include "ui/configureform.h"
#include "ui/displayform.h"
#include "ui/logform.h"
#include "ui/mainform.h"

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
    TMainForm MainForm(clock);
    TLogForm LogForm(MainForm.core(), &MainForm);
    TConfigureForm ConfigureForm(MainForm.WSGraphicList1());
    TDisplayForm DisplayForm(MainForm.displayGeometry(), MainForm.core(), &MainForm);
    MainForm.attachWindows(LogForm, ConfigureForm, DisplayForm);
    QObject::connect(&MainForm, &TMainForm::closed, &application, &QApplication::quit);

    MainForm.show();
    return QApplication::exec();
}
