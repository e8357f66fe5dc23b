// Each window's title, with its lane before it.
#include "app/lanetitles.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace kv {

QString laneTitlePrefix(int lane) { return QStringLiteral("Lane %1 \u2014 ").arg(lane); }

LaneTitles::LaneTitles(int lane, QObject *parent)
    : QObject(parent)
    , m_prefix(laneTitlePrefix(lane))
{
    for (QWidget *window : QApplication::topLevelWidgets())
        prefix(window);
    qApp->installEventFilter(this);
}

LaneTitles::~LaneTitles()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool LaneTitles::eventFilter(QObject *watched, QEvent *event)
{
    // A window shown may never have been given a title since it was made.
    if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::Show)
        prefix(watched);
    return QObject::eventFilter(watched, event);
}

void LaneTitles::prefix(QObject *object) const
{
    auto *widget = qobject_cast<QWidget *>(object);
    // Windows and dialogs have titles; menus and tooltips, windows too, have none to show.
    if (!widget || !widget->isWindow()
        || (widget->windowType() != Qt::Window && widget->windowType() != Qt::Dialog))
        return;
    const QString title = widget->windowTitle();
    // Setting it comes back here with the prefix in place, and stops.
    if (!title.startsWith(m_prefix))
        widget->setWindowTitle(m_prefix + title);
}

} // namespace kv
