// Reachable frames and the exact placement of a frame whose margins come late.
#include "ui/placement/windowframe.h"

#include <algorithm>
#include <limits>

namespace kv {

namespace {

// Whole pixels between two rectangles along one axis; 0 where they overlap.
qint64 gap(int firstFrom, int firstTo, int secondFrom, int secondTo)
{
    return std::max<qint64>({ 0, qint64(secondFrom) - firstTo, qint64(firstFrom) - secondTo });
}

qint64 squaredDistance(const QRect &a, const QRect &b)
{
    const qint64 dx = gap(a.left(), a.right(), b.left(), b.right());
    const qint64 dy = gap(a.top(), a.bottom(), b.top(), b.bottom());
    return dx * dx + dy * dy;
}

// The top left corner that keeps `size` inside `area`, as near `wanted` as can be.
QPoint keptInside(const QPoint &wanted, const QSize &size, const QRect &area)
{
    return { std::max(area.left(), std::min(wanted.x(), area.right() + 1 - size.width())),
             std::max(area.top(), std::min(wanted.y(), area.bottom() + 1 - size.height())) };
}

} // namespace

QRect reachableFrame(const QRect &frame, int titleBarHeight, const QList<ScreenArea> &screens)
{
    const QRect titleBar(frame.topLeft(), QSize(frame.width(), std::max(1, titleBarHeight)));
    const ScreenArea *nearest = nullptr;
    qint64 nearestDistance = std::numeric_limits<qint64>::max();
    for (const ScreenArea &screen : screens) {
        if (screen.available.intersects(titleBar))
            return frame;
        const qint64 distance = squaredDistance(titleBar, screen.available);
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = &screen;
        }
    }
    if (!nearest)
        return frame;
    return { keptInside(frame.topLeft(), frame.size(), nearest->available), frame.size() };
}

QRect centredFrame(const QSize &size, const QPoint &centre, const QRect &area)
{
    QRect placed(QPoint(), size);
    placed.moveCenter(centre);
    return { keptInside(placed.topLeft(), size, area), size };
}

QRect FramePlacement::request(FrameTarget target, const QMargins &reported, const QSize &clientSize)
{
    m_target = std::move(target);
    m_corrections = 0;
    return apply(margins(reported), clientSize);
}

std::optional<QRect> FramePlacement::framed(const QMargins &margins, const QSize &clientSize)
{
    m_framed = true;
    m_known = margins;
    if (!m_target || m_exact)
        return std::nullopt;
    return apply(margins, clientSize);
}

std::optional<QRect> FramePlacement::reported(const QRect &client, const QMargins &margins)
{
    if (!m_watching)
        return std::nullopt;
    m_known = margins;
    // Moved, resized or maximised by someone else, or refused: that is where the window is.
    if (client != m_expected) {
        m_watching = false;
        return std::nullopt;
    }
    // Decorated anew around a client that stays where it was put.
    if (margins == m_applied)
        return std::nullopt;
    if (m_corrections == MaximumCorrections) {
        m_watching = false;
        return std::nullopt;
    }
    ++m_corrections;
    return apply(margins, client.size());
}

void FramePlacement::hidden()
{
    m_target = nullptr;
    m_framed = false;
    m_exact = false;
    m_watching = false;
}

QMargins FramePlacement::margins(const QMargins &reported) const
{
    return m_framed ? reported : m_known;
}

QRect FramePlacement::apply(const QMargins &margins, const QSize &clientSize)
{
    m_expected = m_target(margins, clientSize).marginsRemoved(margins);
    m_applied = margins;
    m_exact = m_framed;
    m_watching = m_framed;
    return m_expected;
}

} // namespace kv
