// Exact placement of windows by their outer frames.
#include "ui/placement/placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>
#include <QWindow>

namespace kv {

// Read at call time. placeFrame and placeFrameAt capture this list inside their targets, so later
// reapplications use the screens as they were when the request was made.
QList<ScreenArea> screenAreas()
{
    QList<ScreenArea> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append({ screen->geometry(), screen->availableGeometry() });
    return areas;
}

// Parented to the window, so it lives exactly as long as the window. The filter sees the widget's
// Show, Hide, Move and Resize events.
FramePlacer::FramePlacer(QWidget &window)
    : QObject(&window)
    , m_window(window)
{
    window.installEventFilter(this);
}

void FramePlacer::placeFrame(const QRect &outer)
{
    // The target ignores the client size and keeps the given outer size. It is only moved, if
    // needed, so that its title bar, taken as the top margin's height, is on a screen.
    place([outer, screens = screenAreas()](const QMargins &margins, const QSize &) {
        return reachableFrame(outer, margins.top(), screens);
    });
}

void FramePlacer::placeFrameAt(const QPoint &topLeft)
{
    place([topLeft, screens = screenAreas()](const QMargins &margins, const QSize &client) {
        // The current client size grown by the margins is the outer size. Each reapplication
        // therefore keeps the client size while the frame's corner goes to topLeft.
        return reachableFrame(QRect(topLeft, client.grownBy(margins)), margins.top(), screens);
    });
}

void FramePlacer::placeCentredOver(const QWidget *anchor)
{
    // The screen, area and centre are fixed now, not at reapplication. With no screen the area is
    // invalid and the frame is centred without clamping: 400x300 at (500,400) puts its top left at
    // (300,250).
    const QScreen *screen = anchor ? anchor->screen() : m_window.screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QPoint centre = anchor ? anchor->frameGeometry().center() : area.center();
    place([centre, area](const QMargins &margins, const QSize &client) {
        const QSize size = client.grownBy(margins);
        return area.isValid() ? centredFrame(size, centre, area)
                              : QRect(centre - QPoint(size.width() / 2, size.height() / 2), size);
    });
}

QRect FramePlacer::outerGeometry() const
{
    return m_window.geometry().marginsAdded(m_placement.margins(reportedMargins()));
}

void FramePlacer::place(FrameTarget target)
{
    setClientGeometry(m_placement.request(std::move(target), reportedMargins(), m_window.size()));
}

void FramePlacer::setClientGeometry(const QRect &client)
{
    // Geometry reports that arrive while setGeometry runs are our own. The flag keeps eventFilter
    // from treating them as a move by someone else.
    m_applying = true;
    m_window.setGeometry(client);
    m_applying = false;
    // Before framing, the geometry set is only a guess from older margins. placed() waits until
    // framed() or reported() applies the target again with real margins.
    if (m_placement.isExact())
        emit placed();
}

QMargins FramePlacer::reportedMargins() const
{
    const QWindow *handle = m_window.windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

bool FramePlacer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window) {
        switch (event->type()) {
        case QEvent::Show:
            // The native window exists from here on; its exposures tell when it is framed.
            if (QWindow *handle = m_window.windowHandle())
                handle->installEventFilter(this);
            break;
        case QEvent::Hide:
            // Only a hide requested by the program resets the placement. A spontaneous hide keeps
            // the target and the framing.
            if (!event->spontaneous())
                m_placement.hidden();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (!m_applying) {
                // Moves and resizes from outside go to reported(). It either stops watching or
                // returns a correction for margins that changed around the client.
                if (const auto correction
                    = m_placement.reported(m_window.geometry(), reportedMargins()))
                    setClientGeometry(*correction);
            }
            break;
        default:
            break;
        }
    } else if (event->type() == QEvent::Expose && !m_placement.isFramed()) {
        // A window manager frames a window before the server maps and so exposes it: its
        // margins are real from the first exposure on (none where nothing frames it).
        const QWindow *handle = qobject_cast<const QWindow *>(watched);
        // Only the widget's own native window counts, and only while it is exposed. Because the
        // isFramed check comes first, just the first exposure after a showing reaches framed().
        if (handle && handle == m_window.windowHandle() && handle->isExposed()) {
            if (const auto client = m_placement.framed(handle->frameMargins(), m_window.size()))
                setClientGeometry(*client);
        }
    }
    // Events are never consumed, so the window still handles them itself.
    return QObject::eventFilter(watched, event);
}

} // namespace kv
