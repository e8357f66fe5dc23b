// Application-wide settings made at start.
#include "app/applicationsetup.h"

#include "app/screencolormap.h"
#include "assets/pictureresources.h"
#include "ui/keyrepeat.h"
#include "ui/mainform.h"

#include <QApplication>

namespace kv {

void setApplicationIdentity() { QCoreApplication::setApplicationName(ApplicationTitle); }

void setUpApplication()
{
    setApplicationIdentity();
    QApplication::setDesktopFileName(QStringLiteral("kv330-vivido-vizid"));
    QApplication::setWindowIcon(applicationIcon());
    QApplication::setQuitOnLastWindowClosed(false);
    // One release per held key; where the server cannot be asked, the program's windows
    // drop the releases it sends for auto-repeat.
    requestDetectableAutoRepeat();
    ScreenColormap::useForEveryWindow();
}

} // namespace kv
