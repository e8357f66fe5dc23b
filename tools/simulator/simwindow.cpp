// The simulator's interactive window.
#include "tools/simulator/simwindow.h"

#include "ui/keyrepeat/keyrepeat.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

SimWindow::SimWindow(Connector connector, Sender sender, const QString &socketPath,
                     const std::array<QString, 2> &names, QWidget *parent, Watcher watcher)
    : QWidget(parent)
    , m_connector(std::move(connector))
    , m_sender(std::move(sender))
    , m_socketPath(socketPath)
    , m_connectTimer(new QTimer(this))
    , m_watcher(std::move(watcher))
    , m_watchTimer(new QTimer(this))
{
    setWindowTitle(tr("KV330 controller simulator"));
    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(tr("Hold key 1 or key 2, or press and hold a button."), this);
    layout->addWidget(hint);
    auto *row = new QHBoxLayout;
    layout->addLayout(row, 1);
    for (int i = 0; i < 2; ++i) {
        const QString &name = names[static_cast<std::size_t>(i)];
        auto *button = new QPushButton((name.isEmpty() ? tr("Input %1").arg(i + 1) : name)
                                           + tr("\n(key %1)").arg(i + 1),
                                       this);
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
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    layout->addWidget(m_status);
    setFocusPolicy(Qt::StrongFocus);

    // A held key is one press and one release, as in the program: where the X server was
    // not asked (at start) to send no releases for auto-repeat, or could not be, the ones it
    // sends are dropped here, since Qt marks them as auto-repeat only some of the time.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !hasDetectableAutoRepeat())
        m_repeatReleases = std::make_unique<RepeatReleaseFilter>();

    m_connectTimer->setInterval(ConnectInterval);
    connect(m_connectTimer, &QTimer::timeout, this, &SimWindow::tryToConnect);
    m_watchTimer->setInterval(WatchInterval);
    connect(m_watchTimer, &QTimer::timeout, this, &SimWindow::watch);
    tryToConnect();
}

SimWindow::~SimWindow() = default;

void SimWindow::tryToConnect()
{
    if (const std::optional<std::string> reason = m_connector()) {
        waitForTheProgram(*reason);
        return;
    }
    m_connected = true;
    m_connectTimer->stop();
    m_status->setText(tr("Sending to %1").arg(m_socketPath));
    m_status->setToolTip({});
    // What the program that went away may not have read reaches this one first, in order.
    const std::vector<Report> resend = std::exchange(m_unconfirmed, {});
    m_lost = false;
    for (const Report &report : resend) {
        std::string error;
        m_unconfirmed.push_back(report);
        if (!m_sender(report, error)) {
            m_unconfirmed.insert(m_unconfirmed.end(),
                                 resend.begin() + (&report - resend.data()) + 1, resend.end());
            lose({ true, false, error });
            return;
        }
        m_sent = report;
    }
    if (m_watcher)
        m_watchTimer->start();
    // What is held while the program was away reaches it now.
    refresh();
}

void SimWindow::watch()
{
    if (!m_connected || !m_watcher)
        return;
    const LinkCheck check = m_watcher();
    if (check.allRead)
        m_unconfirmed.clear();
    if (check.lost)
        lose(check);
}

void SimWindow::lose(const LinkCheck &check)
{
    m_watchTimer->stop();
    if (check.allRead)
        m_unconfirmed.clear();
    m_lost = true;
    waitForTheProgram(check.reason);
    // Tried at once: a copy taking over listens within about a second.
    tryToConnect();
}

void SimWindow::waitForTheProgram(const std::string &reason)
{
    m_connected = false;
    // The next program is told from the last report it will be sent again, if any.
    m_sent = m_unconfirmed.empty() ? Report {} : m_unconfirmed.back();
    m_status->setText(m_lost ? tr("Connection lost; reconnecting…")
                             : tr("waiting for the program…"));
    m_status->setToolTip(QString::fromStdString(reason));
    if (!m_connectTimer->isActive())
        m_connectTimer->start();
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
    if (!m_connected) {
        // Lost on the way: the change is sent when the connection is made again.
        if (m_lost && wanted != m_sent) {
            m_unconfirmed.push_back(wanted);
            m_sent = wanted;
        }
        return;
    }
    if (wanted == m_sent)
        return;
    std::string error;
    if (m_watcher)
        m_unconfirmed.push_back(wanted);
    if (m_sender(wanted, error)) {
        m_sent = wanted;
        m_status->setText(
            tr("Sent \"%1 %2\" to %3").arg(wanted.input1).arg(wanted.input2).arg(m_socketPath));
    } else if (m_watcher) {
        LinkCheck check = m_watcher();
        check.lost = true;
        if (check.reason.empty())
            check.reason = error;
        // The one that failed was never sent, whatever was read before it.
        const std::vector<Report> earlier(m_unconfirmed.begin(), m_unconfirmed.end() - 1);
        m_unconfirmed = check.allRead ? std::vector<Report> {} : earlier;
        m_unconfirmed.push_back(wanted);
        check.allRead = false;
        lose(check);
    } else {
        waitForTheProgram(error);
    }
}

} // namespace kv
