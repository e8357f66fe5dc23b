// Where a window's outer frame goes: kept reachable on the screens, and placed exactly
// whatever the window manager's timing. Plain geometry: no windows.
#pragma once

#include <QList>
#include <QMargins>
#include <QRect>

#include <functional>
#include <optional>

namespace kv {

// One screen, in logical pixels: its whole area and the part that panels leave free.
struct ScreenArea
{
    QRect geometry;
    QRect available;
};

// `frame` as it is while some of its title bar (its top `titleBarHeight` rows, at least one)
// lies in a screen's available area; otherwise moved into the available area of the screen
// nearest to the title bar, its top left corner kept inside when it is larger than that area.
// With no screens it stays as it is.
QRect reachableFrame(const QRect &frame, int titleBarHeight, const QList<ScreenArea> &screens);

// A frame of `size` centred on `centre`, moved into `area`; its top left corner is kept inside
// when it is larger than the area.
QRect centredFrame(const QSize &size, const QPoint &centre, const QRect &area);

// Where a frame goes, given the frame's margins and the window's current client size.
using FrameTarget = std::function<QRect(const QMargins &margins, const QSize &clientSize)>;

// Decides the client geometry that puts a window's outer frame on a target. The frame's
// margins are known only once the window manager has framed the window, which it does when
// it maps it, at its own pace: until the first exposure after a showing the margins of the
// last framing (or none) stand in, and the target is applied again with the real ones. Margins
// that change later around a client left in place (a window manager that decorates late) are
// corrected for too, until someone else moves or resizes the window.
class FramePlacement
{
public:
    // A new target, replacing any earlier one. `reported` are the margins the platform reports
    // now, trusted only once framed. Returns the client geometry to set now.
    QRect request(FrameTarget target, const QMargins &reported, const QSize &clientSize);
    // The window's first exposure after a showing: it is framed with `margins`. Returns the
    // client geometry to set when a target waits for them.
    std::optional<QRect> framed(const QMargins &margins, const QSize &clientSize);
    // A change of the window's client geometry, with the margins the platform reports. Returns
    // a correction when the margins changed since the target was applied.
    std::optional<QRect> reported(const QRect &client, const QMargins &margins);
    // The window was hidden: its next showing is framed anew, and no target waits.
    void hidden();

    bool isFramed() const { return m_framed; }
    // The last target has been applied with the frame's real margins.
    bool isExact() const { return m_exact; }
    // The frame's margins as best known: `reported` once framed, else the last real ones.
    QMargins margins(const QMargins &reported) const;

    // How often late changes of the margins are corrected for one target.
    static constexpr int MaximumCorrections = 3;

private:
    QRect apply(const QMargins &margins, const QSize &clientSize);

    FrameTarget m_target;
    QMargins m_known;
    QMargins m_applied;
    QRect m_expected; // the client geometry last set for the target
    bool m_framed = false;
    bool m_exact = false;
    bool m_watching = false; // for late changes of the margins
    int m_corrections = 0;
};

} // namespace kv
