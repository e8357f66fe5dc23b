// The X screen's default colormap for the program's windows.
#include "app/screencolormap.h"

#include "ui/keyrepeat/xcbconnection.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>

#include <cstdint>

namespace kv {

namespace {

#if QT_CONFIG(xcb)
void useScreenColormap(const QWindow &window)
{
    xcb_connection_t *connection = programXcbConnection();
    // There is no X connection, or the window has no native handle yet, so there is nothing to
    // change.
    if (!connection || !window.handle())
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    // Both requests go out before either reply is awaited, so they share one round trip.
    const auto geometryCookie = xcb_get_geometry(connection, id);
    const auto attributesCookie = xcb_get_window_attributes(connection, id);
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, geometryCookie, nullptr));
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, attributesCookie, nullptr));
    // If either request failed, the colormap is left as it is.
    if (!geometry || !attributes)
        return;
    // The geometry reply names the window's root, and the screen with that root holds the default
    // visual and colormap.
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem;
         xcb_screen_next(&screens)) {
        const xcb_screen_t &screen = *screens.data;
        if (screen.root != geometry->root)
            continue;
        // A window of another visual (one with an alpha channel) needs a colormap of its own.
        if (attributes->visual == screen.root_visual
            && attributes->colormap != screen.default_colormap) {
            const std::uint32_t colormap = screen.default_colormap;
            xcb_change_window_attributes(connection, id, XCB_CW_COLORMAP, &colormap);
            xcb_flush(connection);
        }
        // Only one screen has that root, so the search ends here whether or not anything changed.
        return;
    }
}
#else
void useScreenColormap(const QWindow &) { }
#endif

} // namespace

ScreenColormap::ScreenColormap(QObject *application)
    : QObject(application)
{
    // A filter on the application sees events for every object, so each window's surface creation
    // reaches eventFilter.
    application->installEventFilter(this);
}

void ScreenColormap::useForEveryWindow()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // The filter is parented to the application, which deletes it, and covers windows created from
    // now on.
    new ScreenColormap(qGuiApp);
    // Windows that already have native surfaces get the colormap now.
    for (const QWindow *window : QGuiApplication::allWindows())
        useScreenColormap(*window);
}

bool ScreenColormap::eventFilter(QObject *watched, QEvent *event)
{
    // SurfaceCreated is when a window first has an X id to change.
    if (event->type() == QEvent::PlatformSurface
        && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
            == QPlatformSurfaceEvent::SurfaceCreated) {
        if (const auto *window = qobject_cast<QWindow *>(watched))
            useScreenColormap(*window);
    }
    // The event is never consumed and goes on to the window.
    return QObject::eventFilter(watched, event);
}

} // namespace kv
