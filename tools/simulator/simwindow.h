// The simulator's interactive window: hold key 1 / key 2 or press and hold the two big
// buttons to hold input 1 / input 2.
#pragma once

#include "device/reportline.h"

#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QPushButton;

namespace kv {

class SimWindow final : public QWidget
{
    Q_OBJECT

public:
    // Called on the window thread with both inputs' states on every change; returns
    // false when the report could not be sent, with a reason for the status line.
    using Sender = std::function<bool(const Report &report, std::string &error)>;

    explicit SimWindow(Sender sender, const QString &socketPath, QWidget *parent = nullptr);

    // The states last sent (1 active, 0 inactive).
    Report currentReport() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    enum class Source { Key, Mouse };
    void setHeld(int input, Source source, bool held);
    void refresh();

    Sender m_sender;
    QString m_socketPath;
    std::array<QPushButton *, 2> m_buttons {};
    QLabel *m_status = nullptr;
    std::array<bool, 2> m_keyHeld {};
    std::array<bool, 2> m_mouseHeld {};
    Report m_sent;
};

} // namespace kv
