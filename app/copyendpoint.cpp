// The endpoint between copies of the program.
#include "app/copyendpoint.h"

#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kv {

namespace {

// serve compares a received message against these bytes exactly, trailing newline included; any
// other message gets no answer.
constexpr std::string_view RaiseRequest = "raise\n";

// The path and its terminating null must fit in sun_path. That is why a path as long as sun_path
// is refused, and why the copy includes the null.
std::optional<sockaddr_un> addressOf(const std::string &path)
{
    sockaddr_un address {};
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

std::string errorText(const std::string &what, int error)
{
    return what + ": " + std::strerror(error);
}

// Only this user's copies talk to each other.
bool peerIsThisUser(int fd)
{
    // SO_PEERCRED reports the peer process's user. If getsockopt fails, the peer counts as another
    // user.
    ucred credentials {};
    socklen_t size = sizeof credentials;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
        && credentials.uid == getuid();
}

// Skips leading spaces, reads one int, and advances `text` past it. It gives nothing when no
// digits follow or the number is out of int's range.
std::optional<int> parseNumber(std::string_view &text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

} // namespace

// The notifier is declared after the fd, so it is destroyed first and never watches a closed
// descriptor.
struct CopyEndpoint::Connection
{
    UniqueFd fd;
    std::unique_ptr<QSocketNotifier> notifier;
};

// For example, "frame 10 20 300 200\n" gives QRect(10, 20, 300, 200).
std::optional<QRect> parseFrameAnswer(std::string_view answer)
{
    constexpr std::string_view Word = "frame";
    if (!answer.starts_with(Word))
        return std::nullopt;
    answer.remove_prefix(Word.size());
    std::array<int, 4> numbers {};
    for (int &number : numbers) {
        const std::optional<int> parsed = parseNumber(answer);
        if (!parsed)
            return std::nullopt;
        number = *parsed;
    }
    // After the four numbers only a single newline, or nothing, may remain.
    if (answer != "\n" && !answer.empty())
        return std::nullopt;
    // Zero or negative sizes are rejected. A server without a frame answers with QRect()'s "frame
    // 0 0 0 0", which ends up here as nothing.
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return std::nullopt;
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

CopyEndpoint::CopyEndpoint(FrameSource frame, QObject *parent)
    : QObject(parent)
    , m_frame(std::move(frame))
    , m_answerTimeout(new QTimer(this))
{
    m_answerTimeout->setSingleShot(true);
    m_answerTimeout->setInterval(AnswerTimeoutMs);
    // With no answer in time, the question ends as not reached.
    connect(m_answerTimeout, &QTimer::timeout, this, [this] { finishAsking(false, {}); });
}

CopyEndpoint::~CopyEndpoint() { close(); }

std::string CopyEndpoint::pathFor(const std::string &controllerSocket)
{
    std::string path = controllerSocket + ".raise";
    return addressOf(path) ? path : std::string();
}

std::optional<std::string> CopyEndpoint::listen(const std::string &path)
{
    // Closing first means a second listen drops the earlier socket and removes its file.
    close();
    const std::optional<sockaddr_un> address = addressOf(path);
    if (!address)
        return "no place for the endpoint beside the controller socket";
    // Only the holder of the controller socket serves here: a socket file found is one that
    // a copy which ended did not remove.
    struct stat existing
    { };
    // lstat does not follow a symlink, so a link at the path counts as not a socket and is left
    // alone.
    if (lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode))
            return path + " exists and is not a socket; not replacing it";
        // ENOENT is tolerated: the file may vanish between the lstat and the unlink.
        if (unlink(path.c_str()) != 0 && errno != ENOENT)
            return errorText("cannot remove " + path, errno);
    }
    // Sequenced packets keep message boundaries, so one recv reads a whole request. Non-blocking
    // mode lets acceptConnections loop until the queue is empty.
    UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
        return errorText("cannot create a socket", errno);
    if (bind(fd.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0)
        return errorText("cannot bind " + path, errno);
    // Restricted before listen(): nobody can connect until then.
    struct stat bound
    { };
    // The stat taken after bind records the device and inode that close uses to recognise this
    // socket's own file.
    if (chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || stat(path.c_str(), &bound) != 0
        || ::listen(fd.get(), 8) != 0) {
        // errno is saved before unlink, which could overwrite it.
        const int error = errno;
        unlink(path.c_str());
        return errorText("cannot serve " + path, error);
    }
    m_path = path;
    m_device = bound.st_dev;
    m_inode = bound.st_ino;
    m_listening = std::move(fd);
    m_listenNotifier = std::make_unique<QSocketNotifier>(m_listening.get(), QSocketNotifier::Read);
    connect(m_listenNotifier.get(), &QSocketNotifier::activated, this,
            &CopyEndpoint::acceptConnections);
    return std::nullopt;
}

// Open connections are dropped even when nothing is listening.
void CopyEndpoint::close()
{
    m_connections.clear();
    if (!m_listening)
        return;
    m_listenNotifier.reset();
    m_listening.reset();
    // Another copy may have replaced the file meanwhile; only this one's goes.
    struct stat current
    { };
    // The file is removed only if it is still the one this copy bound.
    if (lstat(m_path.c_str(), &current) == 0 && current.st_dev == m_device
        && current.st_ino == m_inode)
        unlink(m_path.c_str());
    m_path.clear();
}

void CopyEndpoint::acceptConnections()
{
    // One notifier activation can stand for several waiting connections, so this keeps accepting
    // until accept4 fails, for example with EAGAIN once the queue is empty.
    for (;;) {
        UniqueFd accepted(
            accept4(m_listening.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!accepted) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (!peerIsThisUser(accepted.get()))
            continue; // hung up on
        auto connection = std::make_unique<Connection>();
        connection->fd = std::move(accepted);
        connection->notifier
            = std::make_unique<QSocketNotifier>(connection->fd.get(), QSocketNotifier::Read);
        // The lambda keeps a raw pointer, which is valid because the notifier that calls the
        // lambda is owned by the same Connection and dies with it.
        Connection *raw = connection.get();
        connect(raw->notifier.get(), &QSocketNotifier::activated, this,
                [this, raw] { serve(*raw); });
        m_connections.push_back(std::move(connection));
    }
}

// Serves one message per connection. On EAGAIN or EINTR it waits for the next activation. A
// hang-up (0 bytes), a read error or any other message ends the connection without an answer.
void CopyEndpoint::serve(Connection &connection)
{
    std::array<char, 64> buffer {};
    const ssize_t got = recv(connection.fd.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    const int fd = connection.fd.get();
    // Disabled so the notifier gives no further activations while the queued drop is pending.
    connection.notifier->setEnabled(false);
    if (got > 0 && std::string_view(buffer.data(), static_cast<std::size_t>(got)) == RaiseRequest) {
        emit raiseRequested();
        const QRect frame = m_frame ? m_frame() : QRect();
        const std::string answer = "frame " + std::to_string(frame.x()) + ' '
            + std::to_string(frame.y()) + ' ' + std::to_string(frame.width()) + ' '
            + std::to_string(frame.height()) + '\n';
        // Retries only on EINTR; any other send failure leaves the asker without an answer, and
        // the asker then times out.
        while (send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0
               && errno == EINTR) { }
    }
    // Not from inside its own notifier's signal.
    QMetaObject::invokeMethod(
        this, [this, fd] { dropConnection(fd); }, Qt::QueuedConnection);
}

// The fd is captured by value. If close has already cleared the list, nothing matches and nothing
// happens.
void CopyEndpoint::dropConnection(int fd)
{
    std::erase_if(m_connections, [fd](const std::unique_ptr<Connection> &connection) {
        return connection->fd.get() == fd;
    });
}

void CopyEndpoint::askToRaise(const std::string &path)
{
    // Ends any earlier question first, so that question reports not reached.
    finishAsking(false, {}); // one question at a time
    const std::optional<sockaddr_un> address = addressOf(path);
    UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // The conditions short-circuit, so a missing address or socket skips connect, and a peer of
    // another user is never sent the request.
    const bool asked = address && fd
        && ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof *address) == 0
        && peerIsThisUser(fd.get())
        && send(fd.get(), RaiseRequest.data(), RaiseRequest.size(), MSG_NOSIGNAL)
            == static_cast<ssize_t>(RaiseRequest.size());
    if (!asked) {
        // Queued, so that `answered` arrives after askToRaise returns, just as a real answer
        // would.
        QMetaObject::invokeMethod(
            this, [this] { emit answered(false, {}); }, Qt::QueuedConnection);
        return;
    }
    m_asking = std::move(fd);
    m_answerNotifier = std::make_unique<QSocketNotifier>(m_asking.get(), QSocketNotifier::Read);
    connect(m_answerNotifier.get(), &QSocketNotifier::activated, this, &CopyEndpoint::readAnswer);
    m_answerTimeout->start();
}

// Every outcome except EAGAIN or EINTR ends the question as reached, including a hang-up or an
// error. The frame is valid only when the answer parses.
void CopyEndpoint::readAnswer()
{
    std::array<char, 128> buffer {};
    const ssize_t got = recv(m_asking.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    const std::optional<QRect> frame = got > 0
        ? parseFrameAnswer(std::string_view(buffer.data(), static_cast<std::size_t>(got)))
        : std::nullopt;
    finishAsking(true, frame.value_or(QRect()));
}

void CopyEndpoint::finishAsking(bool reached, const QRect &frame)
{
    // Does nothing when no question is pending, so the call at the start of askToRaise, or a
    // timeout after an answer, emits nothing.
    if (!m_asking)
        return;
    m_answerTimeout->stop();
    if (m_answerNotifier) {
        m_answerNotifier->setEnabled(false);
        // It may be the sender of this very call.
        m_answerNotifier.release()->deleteLater();
    }
    m_asking.reset();
    emit answered(reached, frame);
}

} // namespace kv
