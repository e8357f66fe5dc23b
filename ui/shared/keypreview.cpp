// Key preview: one call of the window handlers per key event, before its widget.
#include "ui/shared/keypreview.h"

#include "ui/shared/virtualkey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace kv {

KeyPreview::KeyPreview(QWidget *window, Handler keyDown, Handler keyUp)
    : QObject(window)
    , m_window(window)
    , m_keyDown(std::move(keyDown))
    , m_keyUp(std::move(keyUp))
{
    qApp->installEventFilter(this);
}

bool KeyPreview::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto *receiver = qobject_cast<QWidget *>(watched);
    if (!receiver || receiver->window() != m_window)
        return false;
    // A key goes first to the focused widget (or to the window when nothing inside has
    // focus) and then propagates to the parents; only the first delivery counts.
    QWidget *first = m_window->focusWidget() ? m_window->focusWidget() : m_window;
    if (receiver != first)
        return false;
    const auto &keyEvent = *static_cast<QKeyEvent *>(event);
    if (type == QEvent::KeyRelease && keyEvent.isAutoRepeat())
        return false;
    const std::uint16_t key = virtualKeyOf(keyEvent);
    if (type == QEvent::KeyPress)
        m_keyDown(key, keyEvent);
    else
        m_keyUp(key, keyEvent);
    return false;
}

} // namespace kv
