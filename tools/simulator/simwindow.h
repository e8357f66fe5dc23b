// The simulator's interactive window: hold key 1 / key 2 or press and hold the two big
// buttons to hold input 1 / input 2. Started before the program, it waits for it.
#pragma once

#include "kv330/reportline.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;

namespace kv {

class RepeatReleaseFilter;

class SimWindow final : public QWidget
{
    Q_OBJECT

public:
    // Called on the window thread with both inputs' states on every change; returns
    // false when the report could not be sent, with a reason for the status line.
    using Sender = std::function<bool(const Report &report, std::string &error)>;
    // Connects to the program; empty on success, else the reason.
    using Connector = std::function<std::optional<std::string>()>;
    // How the connection is: lost (with the reason), and whether everything sent was read.
    struct LinkCheck
    {
        bool lost = false;
        bool allRead = false;
        std::string reason;
    };
    using Watcher = std::function<LinkCheck()>;

    // How often a connection is looked at: a lost one is seen and tried again within about a
    // second (milliseconds).
    static constexpr int WatchInterval = 200;

    // How often the window tries again while the program is not there (milliseconds).
    static constexpr int ConnectInterval = 500;

    // names: the devices on input 1 and 2 for the buttons' captions; empty ones are
    // "Input 1" and "Input 2".
    // With a watcher, a lost connection is shown and made again, and the reports not known
    // to have been read are sent again first, in order, with the changes made meanwhile.
    SimWindow(Connector connector, Sender sender, const QString &socketPath,
              const std::array<QString, 2> &names = {}, QWidget *parent = nullptr,
              Watcher watcher = {});
    ~SimWindow() override;

    // The states last sent (1 active, 0 inactive).
    Report currentReport() const;
    // Whether the window drops the key releases of auto-repeat itself: on an X server that
    // was not asked for detectable auto-repeat (see requestDetectableAutoRepeat()), or
    // refused it.
    bool dropsRepeatReleases() const { return m_repeatReleases != nullptr; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    enum class Source { Key, Mouse };
    void setHeld(int input, Source source, bool held);
    void refresh();
    void tryToConnect();
    void waitForTheProgram(const std::string &reason);
    void watch();
    void lose(const LinkCheck &check);

    Connector m_connector;
    Sender m_sender;
    bool m_connected = false;
    QString m_socketPath;
    QTimer *m_connectTimer = nullptr;
    Watcher m_watcher;
    QTimer *m_watchTimer = nullptr;
    // Sent or to be sent, not known to have been read; kept only with a watcher.
    std::vector<Report> m_unconfirmed;
    bool m_lost = false; // the connection was lost: changes wait for the next one
    std::array<QPushButton *, 2> m_buttons {};
    QLabel *m_status = nullptr;
    std::array<bool, 2> m_keyHeld {};
    std::array<bool, 2> m_mouseHeld {};
    Report m_sent;
    std::unique_ptr<RepeatReleaseFilter> m_repeatReleases;
};

} // namespace kv
