// A second copy of the program beside the first.
#include "app/secondcopy.h"

#include "ui/measuring/mainform.h"
#include "ui/placement/placement.h"

#include <QGuiApplication>
#include <QScreen>

#include <array>
#include <cstdio>

namespace kv {

namespace {

long long overlapArea(const QRect &a, const QRect &b)
{
    const QRect common = a.intersected(b);
    // The result is zero for disjoint or only edge-touching rectangles, and the product is taken
    // in long long.
    return common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
}

QPoint movedInside(QPoint topLeft, const QSize &size, const QRect &available)
{
    // Clamps the top-left so the frame lies within `available`. right()+1 is one past the last
    // column, so with available x 0..1919 and width 800 the largest x is 1120. If the frame is
    // wider than `available`, the max puts it at the left edge.
    topLeft.setX(
        std::max(available.left(), std::min(topLeft.x(), available.right() + 1 - size.width())));
    topLeft.setY(
        std::max(available.top(), std::min(topLeft.y(), available.bottom() + 1 - size.height())));
    return topLeft;
}

} // namespace

QPoint frameBeside(const QRect &other, const QSize &size, const QRect &available)
{
    // QRect right() and bottom() are inclusive, so each candidate touches `other` along one edge
    // without overlapping it. For example, other at x 100..299 gives the right candidate x 300.
    const std::array<QPoint, 4> candidates {
        QPoint(other.right() + 1, other.top()), // right
        QPoint(other.left(), other.bottom() + 1), // below
        QPoint(other.left() - size.width(), other.top()), // left
        QPoint(other.left(), other.top() - size.height()), // above
    };
    // The first pass takes the first candidate, in this order, that fits wholly inside
    // `available`.
    for (const QPoint &candidate : candidates) {
        if (available.contains(QRect(candidate, size)))
            return candidate;
    }
    // The second pass clamps each candidate inside and keeps the one covering least of `other`.
    // The comparison is strict, so a tie keeps the earlier candidate, starting with right.
    QPoint best = movedInside(candidates[0], size, available);
    for (const QPoint &candidate : candidates) {
        const QPoint inside = movedInside(candidate, size, available);
        if (overlapArea(QRect(inside, size), other) < overlapArea(QRect(best, size), other))
            best = inside;
    }
    return best;
}

SecondCopy::SecondCopy(TMainForm &mainForm, QObject *parent)
    : QObject(parent)
    , m_main(mainForm)
    , m_endpoint([&mainForm] { return mainForm.placement()->outerGeometry(); })
{
    // Link status decides between serving and asking.
    connect(&m_main, &TMainForm::linkStatusChanged, this, &SecondCopy::linkStatusChanged);
    // A raise request from another copy shows this window.
    connect(&m_endpoint, &CopyEndpoint::raiseRequested, this, &SecondCopy::raiseMainForm);
    // The answer to this copy's own ask places this window.
    connect(&m_endpoint, &CopyEndpoint::answered, this, &SecondCopy::placeBeside);
}

void SecondCopy::linkStatusChanged(const LinkStatus &status)
{
    // Only a socket link has a place from which an endpoint path is derived.
    if (status.source != LinkStatus::Source::Socket)
        return;
    const std::string path = CopyEndpoint::pathFor(status.place);
    if (status.state == LinkStatus::State::Listening) {
        // This copy now listens, so the copy it waited for has ended and the waiting state is
        // dropped.
        if (m_waiting) {
            m_waiting = false;
            m_main.showWaitingForController(false);
        }
        // Listens once per path, and an empty path means there is no endpoint for this socket.
        if (m_endpoint.path() != path && !path.empty()) {
            const auto problem = m_endpoint.listen(path);
            // A failure to listen is printed only the first time.
            if (problem && !m_toldWhyNotServed) {
                m_toldWhyNotServed = true;
                std::fprintf(stderr,
                             "kv330-vivido-vizid: a second copy cannot bring this one "
                             "to the front: %s\n",
                             problem->c_str());
            }
        }
    } else if (status.state == LinkStatus::State::TakenByAnotherCopy && !m_waiting) {
        // The ask happens only on entering the waiting state, so repeated TakenByAnotherCopy
        // reports do not ask again.
        m_waiting = true;
        m_main.showWaitingForController(true);
        // The answer arrives later through `answered`, which calls placeBeside.
        m_endpoint.askToRaise(path);
    }
}

void SecondCopy::raiseMainForm()
{
    // Clears only the minimized flag, keeping a maximized or full-screen state, before showing and
    // raising.
    m_main.setWindowState(m_main.windowState() & ~Qt::WindowMinimized);
    m_main.show();
    m_main.raise();
    m_main.activateWindow();
}

void SecondCopy::placeBeside(bool reached, const QRect &firstFrame)
{
    // Without an answer (a copy from before the endpoint), the first copy most likely stands
    // where the same settings put this one.
    const QRect own = m_main.placement()->outerGeometry();
    // The other copy's frame is used only when it answered with a valid one; otherwise this
    // window's own frame stands in.
    const QRect other = reached && firstFrame.isValid() ? firstFrame : own;
    QScreen *screen = QGuiApplication::screenAt(other.center());
    // Uses the screen under the other frame's centre, then the primary screen; with neither, the
    // window is not moved.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame keeps its own size and is only moved.
    m_main.placement()->placeFrameAt(frameBeside(other, own.size(), screen->availableGeometry()));
}

} // namespace kv
