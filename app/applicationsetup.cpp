// Application-wide settings made at start.
#include "app/applicationsetup.h"

#include "app/programidentity.h"
#include "app/screencolormap.h"
#include "ui/keyrepeat/keyrepeat.h"
#include "ui/measuring/mainform.h"

#include <QApplication>

namespace kv {

void setUpApplication()
{
    setApplicationIdentity();
    QApplication::setDesktopFileName(QStringLiteral("kv330-vivido-vizid"));
    QApplication::setQuitOnLastWindowClosed(false);
    // One release per held key; where the server cannot be asked, the program's windows
    // drop the releases it sends for auto-repeat.
    requestDetectableAutoRepeat();
    ScreenColormap::useForEveryWindow();
}

} // namespace kv
