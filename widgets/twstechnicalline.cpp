// TWSTechnicalLine: figure geometry, pixel rasterisation and property writes of the connector.
#include "widgets/twstechnicalline.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygon>

#include <algorithm>
#include <cstdlib>

namespace kv {

// Receives the figure's primitives in figure coordinates: painting and shape recording walk
// the same steps so that the shape always matches what was drawn.
class TWSTechnicalLine::FigureSink
{
public:
    virtual ~FigureSink() = default;
    // For one-pixel solid pens the end point is excluded, as in rasteriseLine; wider pens are
    // drawn by QPainter with their caps.
    virtual void line(QPoint from, QPoint to, const QPen &pen) = 0;
    virtual void polygon(const QPolygon &vertices, const QPen &pen, const QBrush &brush) = 0;
};

namespace {

// Only thin solid pens are rasterised by hand; wider or dashed pens go through QPainter.
bool drawnAsPixels(const QPen &pen) { return pen.width() <= 1 && pen.style() == Qt::SolidLine; }

// Pixels of a one-pixel line from `from` up to but excluding `to`, stepping along the major
// axis and rounding the minor coordinate half away from the start, so the same call always
// gives the same pixels. Steps whose major coordinate lies outside `bounds` are skipped: a
// huge sign can make a line far longer than anything visible.
template<typename Plot>
void rasteriseLine(QPoint from, QPoint to, const QRect &bounds, Plot plot)
{
    const int dx = std::abs(to.x() - from.x());
    const int dy = std::abs(to.y() - from.y());
    const int sx = to.x() >= from.x() ? 1 : -1;
    const int sy = to.y() >= from.y() ? 1 : -1;
    // For a line from (0, 0) to (10, 3): dx = 10 and dy = 3, so x is the major axis and steps =
    // 10; step i plots y = (6i + 10) / 20, giving 0 at i = 1, 1 at i = 2 and 2 at i = 5.
    const bool xMajor = dx >= dy;
    const int steps = xMajor ? dx : dy;
    const int minor = xMajor ? dy : dx;
    const int start = xMajor ? from.x() : from.y();
    const int step = xMajor ? sx : sy;
    const int low = xMajor ? bounds.left() : bounds.top();
    const int high = xMajor ? bounds.right() : bounds.bottom();
    // first and last clamp i to steps whose major coordinate lies inside bounds: a line starting
    // at x = -5 going right with a left bound of 0 begins at i = 5.
    const int first = std::max(0, step > 0 ? low - start : start - high);
    // steps - 1 leaves out the end point. A zero-length line gives last = -1, so the loop never
    // runs and never divides by zero.
    const int last = std::min(steps - 1, step > 0 ? high - start : start - low);
    for (int i = first; i <= last; ++i) {
        // 64-bit: the product exceeds 32 bits for lines longer than about 46000 pixels.
        const long long offset = (2LL * i * minor + steps) / (2LL * steps);
        if (xMajor)
            plot(from.x() + sx * i, from.y() + sy * int(offset));
        else
            plot(from.x() + sx * int(offset), from.y() + sy * i);
    }
}

// Sign sizes and shadow depths beyond this many pixels draw the same as this; the limit keeps
// the figure's arithmetic far from integer overflow.
constexpr int MaxFigureLength = 1 << 20;

int limitedLength(int length) { return std::clamp(length, -MaxFigureLength, MaxFigureLength); }

// A width of 5 gives 2; a width of 0 or 1 gives 0.
int halfPenWidth(const QPen &pen) { return limitedLength(pen.width()) / 2; }

// Stores a property's new value; true when it differs from the old one.
template<typename T>
bool assign(T &property, const T &value)
{
    const bool changed = value != property;
    property = value;
    return changed;
}

} // namespace

class TWSTechnicalLine::PainterSink final : public TWSTechnicalLine::FigureSink
{
public:
    explicit PainterSink(QPainter &painter)
        : m_painter(painter)
        , m_bounds(painter.transform().inverted().mapRect(
              QRect(0, 0, painter.device()->width(), painter.device()->height())))
    {
    }

    void line(QPoint from, QPoint to, const QPen &pen) override
    {
        if (drawnAsPixels(pen)) {
            const QColor colour = pen.color();
            rasteriseLine(from, to, m_bounds,
                          [&](int x, int y) { m_painter.fillRect(x, y, 1, 1, colour); });
            return;
        }
        m_painter.setPen(pen);
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawLine(from, to);
    }

    void polygon(const QPolygon &vertices, const QPen &pen, const QBrush &brush) override
    {
        // The interior is filled without a pen first, so the outline drawn afterwards lies on top
        // of it.
        if (brush.style() != Qt::NoBrush) {
            m_painter.setPen(Qt::NoPen);
            m_painter.setBrush(brush);
            m_painter.drawPolygon(vertices);
        }
        if (drawnAsPixels(pen)) {
            // A closed outline: every edge leaves out its end, which is the next edge's start,
            // so all vertices are painted.
            for (qsizetype i = 0; i < vertices.size(); ++i)
                line(vertices.at(i), vertices.at((i + 1) % vertices.size()), pen);
            return;
        }
        m_painter.setPen(pen);
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawPolygon(vertices);
    }

private:
    QPainter &m_painter;
    QRect m_bounds; // the paint device in figure coordinates
};

// Records the region the figure covers: the pixels of one-pixel strokes exactly as painted,
// wider strokes widened by their pen, and the interior of closed signs.
class TWSTechnicalLine::ShapeSink final : public TWSTechnicalLine::FigureSink
{
public:
    explicit ShapeSink(const QRect &bounds)
        : m_bounds(bounds)
    {
    }

    void line(QPoint from, QPoint to, const QPen &pen) override
    {
        if (drawnAsPixels(pen)) {
            rasteriseLine(from, to, m_bounds, [&](int x, int y) { m_region += QRect(x, y, 1, 1); });
            return;
        }
        QPainterPath path(from);
        path.lineTo(to);
        addStroke(path, pen);
    }

    void polygon(const QPolygon &vertices, const QPen &pen, const QBrush &) override
    {
        // Clipped first: QRegion mishandles polygons reaching millions of pixels away.
        m_region += QRegion(vertices.intersected(QPolygon(m_bounds, true)));
        if (drawnAsPixels(pen)) {
            for (qsizetype i = 0; i < vertices.size(); ++i)
                line(vertices.at(i), vertices.at((i + 1) % vertices.size()), pen);
            return;
        }
        QPainterPath path;
        path.addPolygon(vertices);
        path.closeSubpath();
        addStroke(path, pen);
    }

    QRegion region() const { return m_region; }

private:
    void addStroke(const QPainterPath &path, const QPen &pen)
    {
        // The stroker widens the path by the pen's width, caps and joins; the result is clipped to
        // the widget before being flattened into an integer polygon for QRegion.
        QPainterPathStroker stroker(pen);
        QPainterPath visible;
        visible.addRect(m_bounds);
        const QPainterPath stroke = stroker.createStroke(path).intersected(visible);
        m_region += QRegion(stroke.toFillPolygon().toPolygon());
    }

    QRect m_bounds; // the widget in figure coordinates
    QRegion m_region;
};

// The default pen is black, one pixel wide and solid, so by default every stroke is drawn pixel by
// pixel. The shadow and background colours are read from the palette once, here.
TWSTechnicalLine::TWSTechnicalLine(QWidget *parent)
    : QWidget(parent)
    , m_lineSettings(QBrush(Qt::black), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
    , m_shadowColor(palette().color(QPalette::Dark))
    , m_color(palette().color(QPalette::Window))
{
    // 130 x 45 is the starting size; the figure is laid out from whatever size the widget later
    // has.
    resize(130, 45);
}

void TWSTechnicalLine::setLineType(TWSTechnicalLineTypes type)
{
    if (assign(m_lineType, type))
        update();
}

void TWSTechnicalLine::setLineStartSign(TWSLineEndings sign)
{
    // A start sign that is not currently shown is stored without a repaint; it appears once
    // setSignPlaces includes the start.
    if (assign(m_lineStartSign, sign) && (m_signPlaces == spStart || m_signPlaces == spBoth))
        update();
}

void TWSTechnicalLine::setLineEndingsign(TWSLineEndings sign)
{
    if (assign(m_lineEndingsign, sign) && (m_signPlaces == spEnd || m_signPlaces == spBoth))
        update();
}

void TWSTechnicalLine::setSignPlaces(TWSSignPlaces places)
{
    if (assign(m_signPlaces, places))
        update();
}

void TWSTechnicalLine::setSignSize(int size)
{
    if (assign(m_signSize, size))
        update();
}

void TWSTechnicalLine::setLineSettings(const QPen &pen)
{
    if (pen == m_lineSettings)
        return;
    m_lineSettings = pen;
    // Unlike the other setters, a new pen paints an opaque connector at once instead of waiting
    // for the next frame.
    if (m_transparent)
        update();
    else
        repaint();
}

void TWSTechnicalLine::setFillColor(const QColor &color)
{
    if (assign(m_fillColor, color))
        update();
}

void TWSTechnicalLine::setShadowVisible(bool visible)
{
    if (assign(m_shadowVisible, visible))
        update();
}

void TWSTechnicalLine::setShadowDepth(int depth)
{
    if (assign(m_shadowDepth, depth))
        update();
}

void TWSTechnicalLine::setShadowColor(const QColor &color)
{
    if (assign(m_shadowColor, color))
        update();
}

void TWSTechnicalLine::setArrowed(bool arrowed)
{
    if (assign(m_arrowed, arrowed))
        update();
}

void TWSTechnicalLine::setShapeOnly(bool shapeOnly)
{
    if (assign(m_shapeOnly, shapeOnly))
        update();
}

void TWSTechnicalLine::setTransparent(bool transparent)
{
    const bool changed = assign(m_transparent, transparent);
    // This runs even when the value is unchanged. An opaque connector tells Qt that it covers its
    // whole rectangle, so Qt does not erase behind it first.
    setAttribute(Qt::WA_OpaquePaintEvent, !transparent);
    if (changed)
        update();
}

void TWSTechnicalLine::setColor(const QColor &color)
{
    if (assign(m_color, color))
        update();
}

void TWSTechnicalLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_transparent)
        painter.fillRect(rect(), m_color);
    DrawFigure(painter, rect());
    // The shape is refreshed only after a paint while m_shapeOnly is set, so it always matches
    // what was last drawn at the current size.
    if (m_shapeOnly)
        m_shapeRegion = figureShape(rect());
}

void TWSTechnicalLine::DrawFigure(QPainter &painter, const QRect &rect) const
{
    painter.save();
    // The inset keeps half a wide pen plus one pixel inside the widget; a 5-pixel pen gives an
    // inset of 3.
    const int inset = halfPenWidth(m_lineSettings) + 1;
    painter.translate(rect.left() + inset, rect.top() + inset);
    PainterSink sink(painter);
    figure(sink, rect);
    painter.restore();
}

void TWSTechnicalLine::DrawSegment(QPainter &painter, int x1, int y1, int x2, int y2) const
{
    painter.save();
    PainterSink sink(painter);
    segment(sink, x1, y1, x2, y2);
    painter.restore();
}

void TWSTechnicalLine::DrawSign(QPainter &painter, TWSLineEndings kind, int l, int t, int r,
                                int b) const
{
    painter.save();
    PainterSink sink(painter);
    sign(sink, kind, l, t, r, b);
    painter.restore();
}

QRegion TWSTechnicalLine::figureShape(const QRect &rect) const
{
    const int inset = halfPenWidth(m_lineSettings) + 1;
    const QPoint origin(rect.left() + inset, rect.top() + inset);
    // The sink's bounds are the widget in figure coordinates. The region is clipped to them, then
    // moved back into widget coordinates.
    ShapeSink sink(rect.translated(-origin));
    figure(sink, rect);
    return (sink.region() & rect.translated(-origin)).translated(origin);
}

void TWSTechnicalLine::figure(FigureSink &sink, const QRect &rect) const
{
    const int h = halfPenWidth(m_lineSettings);
    // Edges in the exclusive right/bottom convention of the figure tables.
    const int W = rect.width() - 2 * (h + 1);
    const int H = rect.height() - 2 * (h + 1);
    // With the shadow hidden, D is 0 and the figure reserves no room for it.
    const int D = m_shadowVisible ? limitedLength(m_shadowDepth) : 0;
    const int S = limitedLength(m_signSize);
    const int s2 = S / 2;
    // B is a sign box including its shadow: with S = 10 and D = 4, B = 14 and hB = 7.
    const int B = S + D;
    const int hH = H / 2;
    const int hB = B / 2;
    const int hD = D / 2;

    auto seg = [&](int x1, int y1, int x2, int y2) { segment(sink, x1, y1, x2, y2); };
    auto startBox = [&](int l, int t, int r, int b) { sign(sink, m_lineStartSign, l, t, r, b); };
    auto endBox = [&](int l, int t, int r, int b) { sign(sink, m_lineEndingsign, l, t, r, b); };

    switch (m_lineType) {
    case lsStraightLeftToRight:
        switch (m_signPlaces) {
        case spEnd:
            // The line sits hD above the middle so that it and its shadow, D lower, straddle the
            // centre: with H = 43 and D = 4, the line is at y 19 and the shadow at 23.
            seg(h, hH - hD, W - B, hH - hD);
            endBox(W - B, hH - hB, W, hH + hB);
            break;
        case spStart:
            startBox(0, hH - hB, B, hH + hB);
            // The segment starts at S, the right edge of the start sign without its shadow.
            seg(S, hH - hD, W - D - h, hH - hD);
            break;
        case spBoth:
            startBox(0, hH - hB, B, hH + hB);
            seg(S, hH - hD, W - B, hH - hD);
            endBox(W - B, hH - hB, W, hH + hB);
            break;
        case spNoWhere:
            seg(h, hH, W - D - h, hH);
            break;
        }
        break;
    case lsTopLeftToBottomRight:
        switch (m_signPlaces) {
        case spEnd:
            // The diagonal ends at the sign's vertical middle, s2 above its bottom edge excluding
            // the shadow.
            seg(0, 0, W - B, H - s2 - D);
            endBox(W - B, H - B, W, H);
            break;
        case spStart:
            startBox(0, 0, B, B);
            seg(S, s2, W - D, H - D);
            break;
        case spBoth:
            startBox(0, 0, B, B);
            seg(S, s2, W - B, H - s2 - D);
            endBox(W - B, H - B, W, H);
            break;
        case spNoWhere:
            seg(0, 0, W - D, H - D);
            break;
        }
        break;
    case lsTopLeftEdge:
        switch (m_signPlaces) {
        case spEnd:
            seg(0, H - D, 0, s2);
            seg(0, s2, W - B, s2);
            endBox(W - B, 0, W, B);
            break;
        case spStart:
            seg(s2, H - B, s2, 0);
            seg(s2, 0, W - D, 0);
            startBox(0, H - B, B, H);
            break;
        case spBoth:
            seg(s2, H - B, s2, s2);
            seg(s2, s2, W - B, s2);
            startBox(0, H - B, B, H);
            endBox(W - B, 0, W, B);
            break;
        case spNoWhere:
            seg(0, H - D, 0, 0);
            seg(0, 0, W - D, 0);
            break;
        }
        break;
    case lsTopRightEdge:
        switch (m_signPlaces) {
        case spEnd:
            seg(0, 0, W - s2 - D, 0);
            seg(W - s2 - D, 0, W - s2 - D, H - B);
            endBox(W - B, H - B, W, H);
            break;
        case spStart:
            startBox(0, 0, B, B);
            seg(S, s2, W - D, s2);
            seg(W - D, s2, W - D, H - D);
            break;
        case spBoth:
            startBox(0, 0, B, B);
            seg(S, s2, W - s2 - D, s2);
            seg(W - s2 - D, s2, W - s2 - D, H - B);
            endBox(W - B, H - B, W, H);
            break;
        case spNoWhere:
            seg(0, 0, W - D, 0);
            seg(W - D, 0, W - D, H - D);
            break;
        }
        break;
    default:
        // The straight vertical, the other diagonal, the bottom elbows and the curves are not
        // drawn by this widget.
        break;
    }
}

void TWSTechnicalLine::segment(FigureSink &sink, int x1, int y1, int x2, int y2) const
{
    // The shadow is drawn before the line, so the line covers it where they overlap; it is the
    // same segment moved D pixels right and down with the same pen in the shadow colour.
    if (m_shadowVisible) {
        QPen shadowPen = m_lineSettings;
        shadowPen.setColor(m_shadowColor);
        const int D = limitedLength(m_shadowDepth);
        sink.line(QPoint(x1 + D, y1 + D), QPoint(x2 + D, y2 + D), shadowPen);
    }
    sink.line(QPoint(x1, y1), QPoint(x2, y2), m_lineSettings);
}

void TWSTechnicalLine::sign(FigureSink &sink, TWSLineEndings kind, int l, int t, int r, int b) const
{
    auto shape
        = [&](const QPen &pen, const QBrush &brush, int left, int top, int right, int bottom) {
              // Pens other than 1 pixel shrink the box by half their width so the stroke stays
              // inside it; a width of 0 gives k = 0 and leaves it unchanged.
              if (pen.width() != 1) {
                  const int k = halfPenWidth(pen);
                  left += k;
                  top += k;
                  right -= k;
                  bottom -= k;
              }
              // With left 0 and right 14, mx = 7: the tip of a vertical arrow sits at the box's
              // middle column.
              const int mx = left + (right - left) / 2;
              const int my = top + (bottom - top) / 2;
              auto arrow = [&](QPoint first, QPoint tip, QPoint last) {
                  sink.polygon(QPolygon({ first, tip, last }), pen, brush);
              };
              switch (kind) {
              case leClosedArrowUp:
                  arrow({ left, bottom }, { mx, top }, { right, bottom });
                  break;
              case leClosedArrowDown:
                  arrow({ left, top }, { mx, bottom }, { right, top });
                  break;
              case leClosedArrowLeft:
                  arrow({ right, top }, { left, my }, { right, bottom });
                  break;
              case leClosedArrowRight:
                  arrow({ left, top }, { right, my }, { left, bottom });
                  break;
              default:
                  // Open arrows, circles and the other signs are not drawn by this widget.
                  break;
              }
          };

    // An invalid fill colour means an outline-only sign, and its shadow is left unfilled too.
    const bool filled = m_fillColor.isValid();
    if (m_shadowVisible) {
        QPen shadowPen = m_lineSettings;
        shadowPen.setColor(m_shadowColor);
        const int D = limitedLength(m_shadowDepth);
        // The shadow takes the box with its top-left moved by D, and the main shape then loses D
        // at the right and bottom, so both end up the same size: with l = 0, r = 14 and D = 4, the
        // shadow spans 4 to 14 and the main sign 0 to 10.
        shape(shadowPen, filled ? QBrush(m_shadowColor) : QBrush(Qt::NoBrush), l + D, t + D, r, b);
        r -= D;
        b -= D;
    }
    shape(m_lineSettings, filled ? QBrush(m_fillColor) : QBrush(Qt::NoBrush), l, t, r, b);
}

bool TWSTechnicalLine::outsideShape(const QPoint &pos) const
{
    // An empty region counts as inside, so before the first shape is recorded every point of the
    // widget is clickable.
    return m_shapeOnly && !m_shapeRegion.isEmpty() && !m_shapeRegion.contains(pos);
}

void TWSTechnicalLine::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // Other buttons get QWidget's default handling.
        QWidget::mousePressEvent(event);
        return;
    }
    // Accepted either way: a press outside the shape is swallowed, one inside starts a click.
    event->accept();
}

void TWSTechnicalLine::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    const QPoint pos = event->position().toPoint();
    // A release outside the widget cancels the click, the same as a release outside the recorded
    // shape.
    if (outsideShape(pos) || !rect().contains(pos))
        return;
    emit clicked();
}

} // namespace kv
