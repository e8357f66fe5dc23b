// Auto-repeat releases: asked away from the X server, and held back and dropped here.
#include "ui/keyrepeat/keyrepeat.h"

#include "ui/keyrepeat/xcbconnection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#if QT_CONFIG(xcb)
// The C header names a field `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#endif

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace kv {

namespace {

#if QT_CONFIG(xcb)
// Sets the detectable auto-repeat flag of this program's X connection when `set`, and
// tells whether it is on; false where there is no X connection or no keyboard extension.
bool detectableAutoRepeatFlag(bool set)
{
    xcb_connection_t *connection = programXcbConnection();
    if (!connection)
        return false;
    // A request of an extension the server lacks would close the connection.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (!extension || !extension->present)
        return false;
    xcb_generic_error_t *error = nullptr;
    const XcbReply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
        &error));
    std::free(error);
    if (!use || !use->supported)
        return false;
    constexpr std::uint32_t Flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    const std::uint32_t change = set ? Flag : 0;
    error = nullptr;
    const XcbReply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
        connection,
        xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, change, change, 0, 0, 0),
        &error));
    std::free(error);
    return flags && (flags->value & Flag) != 0;
}
#else
bool detectableAutoRepeatFlag(bool) { return false; }
#endif

bool sameKey(const QKeyEvent &a, const QKeyEvent &b)
{
    return a.key() == b.key() && a.nativeScanCode() == b.nativeScanCode();
}

} // namespace

bool requestDetectableAutoRepeat() { return detectableAutoRepeatFlag(true); }

bool hasDetectableAutoRepeat() { return detectableAutoRepeatFlag(false); }

RepeatReleaseFilter::RepeatReleaseFilter(ReleaseArrival *arrival, std::chrono::milliseconds hold)
    : m_arrival(arrival)
    , m_hold(hold)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &RepeatReleaseFilter::holdEnded);
    qApp->installEventFilter(this);
}

// A release still held when the windows are taken apart has nobody left to tell.
RepeatReleaseFilter::~RepeatReleaseFilter() = default;

bool RepeatReleaseFilter::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    // A key event reaches the window first and its widgets from there: holding it at the
    // window holds it once, whichever widget has the focus.
    if (event == m_sending || !qobject_cast<QWindow *>(watched))
        return false;
    auto &key = *static_cast<QKeyEvent *>(event);
    if (m_held) {
        if (type == QEvent::KeyPress && sameKey(key, *m_held)
            && key.timestamp() == m_held->timestamp()) {
            // Sent for an auto-repeat: the key was never let go.
            m_timer.stop();
            m_held.reset();
            m_heldHandling = {};
            m_receiver = nullptr;
            return false;
        }
        // Events go on in the order they came.
        letThrough();
    }
    if (type != QEvent::KeyRelease || key.isAutoRepeat())
        return false;
    m_heldHandling = m_arrival ? m_arrival->releaseArrived() : ReleaseArrival::Handling {};
    m_held.reset(key.clone());
    m_receiver = watched;
    m_heldFor.start();
    m_armedFor.start();
    m_timer.start(m_hold);
    key.accept();
    return true;
}

void RepeatReleaseFilter::holdEnded()
{
    // Late by more than a scheduling hiccup: the window thread did not run, and the press
    // sent with the release may be queued behind this timer. Let queued events go first.
    const bool late = m_armedFor.elapsed() > m_timer.interval() + LateTurn.count();
    if (late && m_heldFor.elapsed() < LongestHold.count()) {
        m_armedFor.start();
        m_timer.start(LateTurn);
        return;
    }
    letThrough();
}

void RepeatReleaseFilter::letThrough()
{
    m_timer.stop();
    const std::unique_ptr<QKeyEvent> release = std::move(m_held);
    const QPointer<QObject> receiver = std::exchange(m_receiver, nullptr);
    const ReleaseArrival::Handling handling = std::exchange(m_heldHandling, {});
    if (!release || !receiver)
        return;
    const auto send = [&] {
        const QKeyEvent *outer = std::exchange(m_sending, release.get());
        QCoreApplication::sendEvent(receiver, release.get());
        m_sending = outer;
    };
    if (handling)
        handling(send);
    else
        send();
}

} // namespace kv
