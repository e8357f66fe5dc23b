// The application icon: a stopwatch with a lime readout segment on pool blue.
#include "tools/picturemaker/appicon.h"

#include "tools/picturemaker/canvas.h"

#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace kv::picturemaker {

namespace {

// Geometry on a 256-unit square, shared by the bitmap and the SVG.
constexpr double Centre = 140;
// Dial radius; the lime wedge uses Radius - 10 and the tick marks span Radius - 8 in to Radius -
// 20, so changing it moves all three together.
constexpr double Radius = 76;
// Both the lime wedge and the hand end at this angle, in the bitmap and in the SVG alike.
constexpr double SweepDegrees = 110; // clockwise from twelve o'clock
const QColor Top(36, 140, 228);
const QColor Bottom(12, 66, 148);
const QColor Ink(18, 36, 66);
const QColor Lime(0, 255, 0);

// Maps an angle measured clockwise from twelve o'clock to a point on a circle about (128, Centre);
// y grows downwards, so sin gives the x offset and subtracting cos moves up. For example 90
// degrees at radius 76 gives (204, 140), and 0 degrees gives (128, 64).
QPointF onDial(double degreesFromTop, double radius)
{
    const double a = degreesFromTop * std::numbers::pi / 180.0;
    return { 128 + radius * std::sin(a), Centre - radius * std::cos(a) };
}

} // namespace

QImage appIcon(int side)
{
    // Premultiplied ARGB filled transparent keeps the corners outside the rounded background
    // clear.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    prepare(painter);
    // Every later coordinate is in the 256-unit square; a side of 64 gives a scale of 0.25.
    painter.scale(side / 256.0, side / 256.0);

    painter.setPen(Qt::NoPen);
    painter.setBrush(verticalGradient(QRectF(8, 8, 240, 240), Top, Bottom));
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 48, 48);

    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(112, 30, 32, 24), 6, 6);
    painter.drawRect(QRectF(120, 50, 16, 16));

    painter.setPen(QPen(Ink, 8));
    // The white brush set for the crown is still active, so the dial face is filled white under
    // the ink rim.
    painter.drawEllipse(QPointF(128, Centre), Radius, Radius);

    QPainterPath segment;
    segment.moveTo(128, Centre);
    // Qt arc angles run anticlockwise from three o'clock, so a start of 90 is twelve o'clock and
    // the negative sweep goes clockwise, matching onDial; arcTo first draws a line from the centre
    // to the arc start.
    segment.arcTo(
        QRectF(128 - Radius + 10, Centre - Radius + 10, 2 * (Radius - 10), 2 * (Radius - 10)), 90,
        -SweepDegrees);
    // Closing back to the centre turns the arc into a pie wedge.
    segment.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Lime);
    painter.drawPath(segment);

    painter.setPen(QPen(Ink, 5, Qt::SolidLine, Qt::RoundCap));
    // Twelve ticks, one every 30 degrees.
    for (int i = 0; i < 12; ++i)
        painter.drawLine(onDial(i * 30, Radius - 8), onDial(i * 30, Radius - 20));
    painter.setPen(QPen(Ink, 8, Qt::SolidLine, Qt::RoundCap));
    // The hand is drawn after the wedge so it lies on top, and the hub drawn next hides its base.
    painter.drawLine(QPointF(128, Centre), onDial(SweepDegrees, Radius - 18));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Ink);
    painter.drawEllipse(QPointF(128, Centre), 10, 10);
    return image;
}

// Writes the bitmap's drawing as SVG text from the same constants and onDial, so both stay aligned
// when the geometry changes.
QByteArray appIconSvg()
{
    // Fixed two-decimal numbers, so 140 becomes 140.00.
    const auto n = [](double v) { return QByteArray::number(v, 'f', 2); };
    const auto colour = [](const QColor &c) { return c.name().toLatin1(); };
    QByteArray svg;
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
           "viewBox=\"0 0 256 256\">\n";
    // Gradient coordinates 0 to 1 are relative to the filled shape's bounding box, so this runs
    // top to bottom over the background like verticalGradient.
    svg += "  <defs><linearGradient id=\"pool\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
           "<stop offset=\"0\" stop-color=\""
        + colour(Top)
        + "\"/>"
          "<stop offset=\"1\" stop-color=\""
        + colour(Bottom) + "\"/></linearGradient></defs>\n";
    svg += "  <rect x=\"8\" y=\"8\" width=\"240\" height=\"240\" rx=\"48\" fill=\"url(#pool)\"/>\n";
    svg += "  <rect x=\"112\" y=\"30\" width=\"32\" height=\"24\" rx=\"6\" fill=\"#ffffff\"/>\n";
    svg += "  <rect x=\"120\" y=\"50\" width=\"16\" height=\"16\" fill=\"#ffffff\"/>\n";
    svg += "  <circle cx=\"128\" cy=\"" + n(Centre) + "\" r=\"" + n(Radius)
        + "\" fill=\"#ffffff\" "
          "stroke=\""
        + colour(Ink) + "\" stroke-width=\"8\"/>\n";
    const double inner = Radius - 10;
    const QPointF start = onDial(0, inner);
    const QPointF end = onDial(SweepDegrees, inner);
    // Arc flags 0 0 1 mean small arc and positive-angle sweep, which is clockwise with SVG's
    // downward y, matching the bitmap wedge; the small-arc flag fits only while SweepDegrees stays
    // below 180.
    svg += "  <path d=\"M128 " + n(Centre) + " L" + n(start.x()) + " " + n(start.y()) + " A"
        + n(inner) + " " + n(inner) + " 0 0 1 " + n(end.x()) + " " + n(end.y()) + " Z\" fill=\""
        + colour(Lime) + "\"/>\n";
    // One group carries the shared tick stroke, so each line only gives its two ends.
    svg += "  <g stroke=\"" + colour(Ink) + "\" stroke-linecap=\"round\" stroke-width=\"5\">\n";
    for (int i = 0; i < 12; ++i) {
        const QPointF a = onDial(i * 30, Radius - 8);
        const QPointF b = onDial(i * 30, Radius - 20);
        svg += "    <line x1=\"" + n(a.x()) + "\" y1=\"" + n(a.y()) + "\" x2=\"" + n(b.x())
            + "\" y2=\"" + n(b.y()) + "\"/>\n";
    }
    svg += "  </g>\n";
    const QPointF tip = onDial(SweepDegrees, Radius - 18);
    svg += "  <line x1=\"128\" y1=\"" + n(Centre) + "\" x2=\"" + n(tip.x()) + "\" y2=\""
        + n(tip.y()) + "\" stroke=\"" + colour(Ink)
        + "\" stroke-width=\"8\" stroke-linecap=\"round\"/>\n";
    svg += "  <circle cx=\"128\" cy=\"" + n(Centre) + "\" r=\"10\" fill=\"" + colour(Ink)
        + "\"/>\n";
    svg += "</svg>\n";
    return svg;
}

} // namespace kv::picturemaker
