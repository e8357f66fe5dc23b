// The simulator's interactive window.
#include "tools/simulator/simwindow.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

SimWindow::SimWindow(Sender sender, const QString &socketPath, QWidget *parent)
    : QWidget(parent)
    , m_sender(std::move(sender))
    , m_socketPath(socketPath)
{
    setWindowTitle(tr("KV330 controller simulator"));
    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(tr("Hold key 1 or key 2, or press and hold a button."), this);
    layout->addWidget(hint);
    auto *row = new QHBoxLayout;
    layout->addLayout(row, 1);
    for (int i = 0; i < 2; ++i) {
        auto *button = new QPushButton(tr("Input %1\n(key %1)").arg(i + 1), this);
        button->setObjectName(QStringLiteral("input%1Button").arg(i + 1));
        button->setMinimumSize(180, 140);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Keys go to the window, never to a button that took the focus.
        button->setFocusPolicy(Qt::NoFocus);
        QFont big = button->font();
        big.setPointSize(big.pointSize() * 2);
        button->setFont(big);
        connect(button, &QPushButton::pressed, this,
                [this, i] { setHeld(i, Source::Mouse, true); });
        connect(button, &QPushButton::released, this,
                [this, i] { setHeld(i, Source::Mouse, false); });
        row->addWidget(button);
        m_buttons[static_cast<std::size_t>(i)] = button;
    }
    m_status = new QLabel(tr("Sending to %1").arg(m_socketPath), this);
    m_status->setObjectName(QStringLiteral("status"));
    layout->addWidget(m_status);
    setFocusPolicy(Qt::StrongFocus);
}

Report SimWindow::currentReport() const { return m_sent; }

void SimWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat())
        return; // a held key is one press, not a stream of them
    if (event->key() == Qt::Key_1)
        setHeld(0, Source::Key, true);
    else if (event->key() == Qt::Key_2)
        setHeld(1, Source::Key, true);
    else
        QWidget::keyPressEvent(event);
}

void SimWindow::keyReleaseEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat())
        return;
    if (event->key() == Qt::Key_1)
        setHeld(0, Source::Key, false);
    else if (event->key() == Qt::Key_2)
        setHeld(1, Source::Key, false);
    else
        QWidget::keyReleaseEvent(event);
}

void SimWindow::focusOutEvent(QFocusEvent *event)
{
    // Key releases after losing the focus never reach us; do not leave an input stuck.
    setHeld(0, Source::Key, false);
    setHeld(1, Source::Key, false);
    QWidget::focusOutEvent(event);
}

void SimWindow::setHeld(int input, Source source, bool held)
{
    const auto index = static_cast<std::size_t>(input);
    (source == Source::Key ? m_keyHeld : m_mouseHeld)[index] = held;
    refresh();
}

void SimWindow::refresh()
{
    const Report wanted { (m_keyHeld[0] || m_mouseHeld[0]) ? 1 : 0,
                          (m_keyHeld[1] || m_mouseHeld[1]) ? 1 : 0 };
    // Show a key-held input as pressed, without disturbing a mouse press in progress.
    for (std::size_t i = 0; i < 2; ++i) {
        if (!m_mouseHeld[i])
            m_buttons[i]->setDown(m_keyHeld[i]);
    }
    if (wanted == m_sent)
        return;
    std::string error;
    if (m_sender(wanted, error)) {
        m_sent = wanted;
        m_status->setText(
            tr("Sent \"%1 %2\" to %3").arg(wanted.input1).arg(wanted.input2).arg(m_socketPath));
    } else {
        m_status->setText(tr("Not sent: %1").arg(QString::fromStdString(error)));
    }
}

} // namespace kv
