// Finding a window's controls as a user of a screen reader does, by the names it says, so
// windows keep no accessors for the tests' sake.
#pragma once

#include <QWidget>

namespace kv::test {

// The child of `parent` whose accessible name is `name`; a missing one ends the test run
// with the name, since every use after it would fail without saying why.
template<class Widget>
Widget *widgetNamed(const QWidget &parent, const QString &name)
{
    for (Widget *child : parent.findChildren<Widget *>()) {
        if (child->accessibleName() == name)
            return child;
    }
    qFatal("no %s named \"%s\"", Widget::staticMetaObject.className(), qPrintable(name));
}

} // namespace kv::test
