// Lets a window see every key before its focused widget does.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

class QKeyEvent;
class QWidget;

namespace kv {

// Installed on the application; calls the window's handlers once per key event that is
// delivered to the window or its focused widget, then lets the event go on as usual.
// Auto-repeat releases are dropped, so a held key gives many key-downs and one key-up
// (on X, together with ui/keyrepeat.h for the releases Qt does not mark).
class KeyPreview final : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(std::uint16_t key, const QKeyEvent &event)>;

    KeyPreview(QWidget *window, Handler keyDown, Handler keyUp);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    Handler m_keyDown;
    Handler m_keyUp;
};

} // namespace kv
