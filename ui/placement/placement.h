// Where a window goes: its outer frame placed exactly, under a window manager or none.
#pragma once

#include "ui/placement/windowframe.h"

#include <QObject>
#include <QRect>

class QWidget;

namespace kv {

// The screens as the placement sees them, in logical pixels.
QList<ScreenArea> screenAreas();

// Places a top-level window by its outer frame. Owned by the window (its parent); applies each
// target at once with the best known frame margins and again, exactly, once the window manager
// has framed the window.
class FramePlacer final : public QObject
{
    Q_OBJECT
public:
    explicit FramePlacer(QWidget &window);

    // Outer bounds, frame included, screen pixels. A title bar that would lie off every screen
    // is brought onto the nearest one.
    void placeFrame(const QRect &outer);
    // The frame's top left corner; the client size stays. Kept reachable as placeFrame is.
    void placeFrameAt(const QPoint &topLeft);
    // Centred over `anchor`'s frame (over its screen when `anchor` is null), kept inside that
    // screen's available area so that the title bar and top rows stay reachable.
    void placeCentredOver(const QWidget *anchor);

    // The window's outer bounds with the frame's margins as best known.
    QRect outerGeometry() const;
    // The last target has been applied with the frame's real margins.
    bool isExact() const { return m_placement.isExact(); }

signals:
    // A target has been applied with the frame's real margins: the window has its bounds.
    void placed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place(FrameTarget target);
    void setClientGeometry(const QRect &client);
    QMargins reportedMargins() const;

    QWidget &m_window;
    FramePlacement m_placement;
    bool m_applying = false; // the window's own geometry reports while a target is set
};

} // namespace kv
