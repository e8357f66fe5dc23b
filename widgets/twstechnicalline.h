// TWSTechnicalLine: a light connector line between corners or edges of its box, with arrow signs.
#pragma once

#include <QColor>
#include <QPen>
#include <QRegion>
#include <QWidget>

#include <cstdint>

class QPainter;

namespace kv {

// Shape of the connector, in ordinal order. Only lsStraightLeftToRight,
// lsTopLeftToBottomRight, lsTopLeftEdge and lsTopRightEdge draw anything.
enum TWSTechnicalLineTypes : std::uint8_t {
    lsStraightLeftToRight,
    lsStraightTopToBottom,
    lsTopLeftToBottomRight,
    lsBottomLeftToTopRight,
    lsTopLeftEdge,
    lsBottomLeftEdge,
    lsTopRightEdge,
    lsBottomRightEdge,
    lsTopLeftCurve,
    lsBottomLeftCurve,
    lsTopRightCurve,
    lsBottomRightCurve,
};

// Sign at an end of the connector, in ordinal order. Only the four closed arrows draw anything.
enum TWSLineEndings : std::uint8_t {
    leNothing,
    leOpenArrowUp,
    leOpenArrowDown,
    leOpenArrowRight,
    leOpenArrowLeft,
    leClosedArrowUp,
    leClosedArrowDown,
    leClosedArrowLeft,
    leClosedArrowRight,
    leDiamond,
    leCircle,
    leRectangle,
    leRoundRect,
    leParallelogramm,
    leComb,
    leHalfCircleLeft,
    leHalfCircleRight,
    leHalfCircleUp,
    leHalfCircleDown,
};

// Which of the two signs are drawn; a sign left out stays stored.
enum TWSSignPlaces : std::uint8_t {
    spEnd,
    spStart,
    spBoth,
    spNoWhere,
};

// A child widget that draws its connector inside its own rectangle (130 x 45 when new).
// Lengths are pixels. Property writes repaint only when the value changed; a new start
// sign repaints only while it is drawn (spStart, spBoth), likewise the end sign (spEnd,
// spBoth). One-pixel solid pens are rasterised here so that a segment paints its start
// pixel and every pixel up to but not including its end. GUI thread only; the parent owns it.
class TWSTechnicalLine final : public QWidget
{
    Q_OBJECT

public:
    explicit TWSTechnicalLine(QWidget *parent = nullptr);

    TWSTechnicalLineTypes lineType() const { return m_lineType; }
    void setLineType(TWSTechnicalLineTypes type);

    TWSLineEndings lineStartSign() const { return m_lineStartSign; }
    void setLineStartSign(TWSLineEndings sign);

    TWSLineEndings lineEndingsign() const { return m_lineEndingsign; }
    void setLineEndingsign(TWSLineEndings sign);

    TWSSignPlaces signPlaces() const { return m_signPlaces; }
    void setSignPlaces(TWSSignPlaces places);

    // Side of a sign's square in pixels (40 when new).
    int signSize() const { return m_signSize; }
    void setSignSize(int size);

    // LineSettings: pen of the line and of the sign outlines (black, width 1, solid when new).
    // A changed pen repaints at once on an opaque line, by invalidation on a transparent one.
    QPen lineSettings() const { return m_lineSettings; }
    void setLineSettings(const QPen &pen);

    // Interior of closed signs; an invalid QColor (the default) leaves them hollow.
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor &color);

    bool shadowVisible() const { return m_shadowVisible; }
    void setShadowVisible(bool visible);

    // Right and down offset of the shadow copy in pixels (6 when new).
    int shadowDepth() const { return m_shadowDepth; }
    void setShadowDepth(int depth);

    // Colour of the shadow pen; the palette's button-shadow colour when new.
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor &color);

    // Stored only; it changes nothing in the drawing.
    bool arrowed() const { return m_arrowed; }
    void setArrowed(bool arrowed);

    // True: left-button presses and releases outside the figure's shape (recorded at each
    // paint) are swallowed.
    bool shapeOnly() const { return m_shapeOnly; }
    void setShapeOnly(bool shapeOnly);

    // False: the whole rectangle is first filled with color().
    bool transparent() const { return m_transparent; }
    void setTransparent(bool transparent);

    // Fill of an opaque line; the parent's window colour when new.
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    // Shape recorded by the last paint while shapeOnly() is true, in widget coordinates;
    // empty until then.
    QRegion shapeRegion() const { return m_shapeRegion; }

    // Draws the connector and its signs inside rect (painter coordinates): the figure sits
    // (pen width div 2) + 1 pixels inside the rectangle.
    void DrawFigure(QPainter &painter, const QRect &rect) const;
    // One segment from (x1, y1) up to but not including (x2, y2), after its shadow copy.
    void DrawSegment(QPainter &painter, int x1, int y1, int x2, int y2) const;
    // One sign in the box (l, t, r, b), after its shadow copy; the box is given by its edges.
    void DrawSign(QPainter &painter, TWSLineEndings kind, int l, int t, int r, int b) const;

signals:
    // A left-button release on the line (inside its shape when shapeOnly() is true).
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    class FigureSink;
    class PainterSink;
    class ShapeSink;

    void figure(FigureSink &sink, const QRect &rect) const;
    void segment(FigureSink &sink, int x1, int y1, int x2, int y2) const;
    void sign(FigureSink &sink, TWSLineEndings kind, int l, int t, int r, int b) const;
    QRegion figureShape(const QRect &rect) const;
    bool outsideShape(const QPoint &pos) const;

    TWSTechnicalLineTypes m_lineType = lsStraightLeftToRight;
    TWSLineEndings m_lineStartSign = leNothing;
    TWSLineEndings m_lineEndingsign = leClosedArrowRight;
    TWSSignPlaces m_signPlaces = spEnd;
    int m_signSize = 40;
    QPen m_lineSettings;
    QColor m_fillColor;
    bool m_shadowVisible = false;
    int m_shadowDepth = 6;
    QColor m_shadowColor;
    bool m_arrowed = false;
    bool m_shapeOnly = false;
    bool m_transparent = true;
    QColor m_color;
    QRegion m_shapeRegion;
};

} // namespace kv
