// CopyEndpoint: how a second copy of the program reaches the copy that has the controller,
// to bring that copy's main window to the front and learn where it is.
#pragma once

#include "base/uniquefd.h"

#include <QObject>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace kv {

// A local sequenced-packet socket beside the controller socket ("<socket>.raise"), served by
// the copy that holds the controller socket's lock and by no other, so at most one copy
// listens there at a time and a file left by one that crashed is replaced by the next
// holder. Owner-only permissions; a peer of another user is hung up on, on either side.
//
// Asking: the message "raise"; the answer "frame <left> <top> <width> <height>", the main
// window's outer frame, after which the copy that has the controller hangs up.
//
// Window thread only.
class CopyEndpoint final : public QObject
{
    Q_OBJECT
public:
    // The main window's outer frame, for the answer.
    using FrameSource = std::function<QRect()>;
    // An asking copy waits this long for the answer.
    static constexpr int AnswerTimeoutMs = 2000;

    explicit CopyEndpoint(FrameSource frame, QObject *parent = nullptr);
    ~CopyEndpoint() override; // closes

    // "<controllerSocket>.raise", or empty when that is too long for a socket's path.
    static std::string pathFor(const std::string &controllerSocket);

    // Serves path: a socket file left there is replaced; anything else there is left alone
    // and refused. Empty on success, else why not.
    std::optional<std::string> listen(const std::string &path);
    bool isListening() const { return m_listening.isValid(); }
    // Where it listens; empty while it does not.
    const std::string &path() const { return m_path; }
    // Stops serving and removes the socket file, if it is still this one's.
    void close();

    // Asks the copy serving path to raise its main window. `answered` follows once: at once
    // (queued) when nobody serves path, else with the answer or after AnswerTimeoutMs.
    void askToRaise(const std::string &path);

signals:
    // A copy of this user asked: bring the main window to the front.
    void raiseRequested();
    // reached: the copy that has the controller answered; frame is its main window's outer
    // frame (invalid when not reached).
    void answered(bool reached, const QRect &frame);

private:
    struct Connection;
    void acceptConnections();
    void serve(Connection &connection);
    void dropConnection(int fd);
    void readAnswer();
    void finishAsking(bool reached, const QRect &frame);

    FrameSource m_frame;
    UniqueFd m_listening;
    std::unique_ptr<QSocketNotifier> m_listenNotifier;
    std::string m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::vector<std::unique_ptr<Connection>> m_connections;

    UniqueFd m_asking;
    std::unique_ptr<QSocketNotifier> m_answerNotifier;
    QTimer *m_answerTimeout = nullptr;
};

// The answer's frame in "frame <left> <top> <width> <height>", or nothing.
std::optional<QRect> parseFrameAnswer(std::string_view answer);

} // namespace kv
