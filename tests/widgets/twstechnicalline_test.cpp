// Connector line: figures checked pixel by pixel, repaint rules, and the shape-only clicks.
#include "tests/common/paintcounter.h"
#include "widgets/twstechnicalline.h"

#include <QImage>
#include <QLine>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <functional>
#include <limits>

using namespace kv;

using kv::test::PaintCounter;

namespace {

// Pixel values carry full alpha, as pixel() returns them from an RGB32 image.
constexpr QRgb Black = 0xff000000;
constexpr QRgb White = 0xffffffff;

// A white background panel holding the line under test and a marker line elsewhere, whose
// paint shows that a pending repaint of the window has been carried out.
struct LinePanel
{
    // The panel is not shown here. grab() still renders it, which drawnBy() relies on.
    LinePanel()
    {
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::white);
        panel.setPalette(palette);
        panel.setAutoFillBackground(true);
        panel.resize(700, 400);
        // The default 130 x 45 line at (20, 20) covers x 20..149 and y 20..64, well clear of the
        // marker at (500, 300).
        line = new TWSTechnicalLine(&panel);
        line->move(20, 20);
        marker = new TWSTechnicalLine(&panel);
        marker->move(500, 300);
    }

    QImage render()
    {
        // Grabs the panel over the line's rectangle, so the white background shows wherever the
        // line paints nothing.
        return panel.grab(line->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    QWidget panel;
    // QPointer turns null if the widget is deleted.
    QPointer<TWSTechnicalLine> line;
    QPointer<TWSTechnicalLine> marker;
};

double distanceToSegment(QPointF p, QLineF s)
{
    const QPointF d = s.p2() - s.p1();
    const double lengthSquared = QPointF::dotProduct(d, d);
    // t is the projection of p onto the segment, clamped to [0, 1] so the nearest point stays on
    // the segment. A zero-length segment gives t = 0, the distance to p1. Example: p (5, 3) and
    // segment (0, 0)-(10, 0) give t = 0.5, nearest point (5, 0), distance 3.
    double t = lengthSquared == 0 ? 0 : QPointF::dotProduct(p - s.p1(), d) / lengthSquared;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF nearest = s.p1() + t * d;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

// Checks that every step of a one-pixel segment from a up to (not including) b is black: along
// the major axis, the pixel nearest the ideal line (either one on an exact tie).
bool segmentDrawn(const QImage &image, QPoint a, QPoint b, QString *where)
{
    const int dx = b.x() - a.x();
    const int dy = b.y() - a.y();
    // The longer axis is the major one, taken one pixel per step. A 45-degree slope counts as
    // x-major.
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int steps = xMajor ? std::abs(dx) : std::abs(dy);
    // The loop runs to steps - 1, so point b itself is never checked.
    for (int i = 0; i < steps; ++i) {
        const double t = double(i) / steps;
        const double ideal = xMajor ? a.y() + t * dy : a.x() + t * dx;
        const int major = xMajor ? a.x() + (dx > 0 ? i : -i) : a.y() + (dy > 0 ? i : -i);
        const double frac = ideal - std::floor(ideal);
        const int nearest = int(std::floor(ideal + 0.5));
        auto black = [&](int minor) {
            const QPoint p = xMajor ? QPoint(major, minor) : QPoint(minor, major);
            return image.valid(p) && image.pixel(p) == Black;
        };
        // On an exact half, either pixel is accepted. Example: from (0, 0) to (4, 1), step 2 has
        // ideal y 0.5, so row 1 or row 0 may be black. valid() keeps points outside the image from
        // being read.
        const bool ok = black(nearest) || (std::abs(frac - 0.5) < 1e-9 && black(nearest - 1));
        if (!ok) {
            *where = QStringLiteral("step %1 of (%2,%3)->(%4,%5)")
                         .arg(i)
                         .arg(a.x())
                         .arg(a.y())
                         .arg(b.x())
                         .arg(b.y());
            return false;
        }
    }
    return true;
}

using PointList = QList<QPoint>;
using LineList = QList<QLine>;
using Setup = std::function<void(TWSTechnicalLine &)>;

// The line as the setup leaves it, drawn on the white panel.
QImage drawnBy(const Setup &setup)
{
    // Each call makes its own panel, so setups cannot affect one another.
    LinePanel panel;
    setup(*panel.line);
    return panel.render();
}

} // namespace

// Registering the std::function type lets a setup be stored in a QTest data column.
Q_DECLARE_METATYPE(Setup)

class TWSTechnicalLineTest final : public QObject
{
    Q_OBJECT

private slots:
    void newLineDefaults();
    void ordinalValuesDrawAsNamed_data();
    void ordinalValuesDrawAsNamed();

    void mainWindowLines_data();
    void mainWindowLines();

    void figurePoints_data();
    void figurePoints();

    void oversizedFigureIsClipped_data();
    void oversizedFigureIsClipped();

    void propertyWritesRepaintOnlyOnChange_data();
    void propertyWritesRepaintOnlyOnChange();
    void penChangeOnOpaqueLinePaintsAtOnce();

    void shapeOnlyIgnoresPressesOutsideFigure_data();
    void shapeOnlyIgnoresPressesOutsideFigure();
};

void TWSTechnicalLineTest::newLineDefaults()
{
    QWidget parent;
    TWSTechnicalLine line(&parent);
    // Pins every default, because later tests write "same value" rows against these defaults.
    QCOMPARE(line.size(), QSize(130, 45));
    QCOMPARE(line.lineType(), lsStraightLeftToRight);
    QCOMPARE(line.lineStartSign(), leNothing);
    QCOMPARE(line.lineEndingsign(), leClosedArrowRight);
    QCOMPARE(line.signPlaces(), spEnd);
    QCOMPARE(line.signSize(), 40);
    QCOMPARE(line.lineSettings().color(), QColor(Qt::black));
    QCOMPARE(line.lineSettings().width(), 1);
    QCOMPARE(line.lineSettings().style(), Qt::SolidLine);
    QVERIFY(!line.fillColor().isValid());
    QVERIFY(!line.shadowVisible());
    QCOMPARE(line.shadowDepth(), 6);
    QVERIFY(!line.arrowed());
    QVERIFY(!line.shapeOnly());
    QVERIFY(line.transparent());
    QVERIFY(line.shapeRegion().isEmpty());
}

void TWSTechnicalLineTest::ordinalValuesDrawAsNamed_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<bool>("inked");

    // Every value of the three enumerations, set by its ordinal number, draws what its name
    // says. Line types 0, 2, 4 and 6 (straight, diagonal, top-left and top-right elbow)
    // draw; the other eight draw nothing.
    for (int type = 0; type <= 11; ++type) {
        QTest::addRow("line type %d", type) << Setup([type](TWSTechnicalLine &line) {
            line.setLineType(static_cast<TWSTechnicalLineTypes>(type));
            // Sign places 3 means neither end, so only the line body can leave ink.
            line.setSignPlaces(static_cast<TWSSignPlaces>(3));
        }) << QRect(0, 0, 130, 45) << QList<int> { 0, 2, 4, 6 }.contains(type);
    }
    // Sign boxes of a straight line with 20-pixel signs, above the line's own row.
    const QRect startBox(0, 0, 22, 21);
    // With the default sign places of end only, the end box spans x 100..129.
    const QRect endBox(100, 0, 30, 21);
    // Endings 5 to 8 are the closed arrows (up, down, left, right), the only ones drawn.
    for (int ending = 0; ending <= 18; ++ending) {
        QTest::addRow("end sign %d", ending) << Setup([ending](TWSTechnicalLine &line) {
            line.setSignSize(20);
            line.setLineEndingsign(static_cast<TWSLineEndings>(ending));
        }) << endBox << (ending >= 5 && ending <= 8);
    }
    // Sign places 0 end, 1 start, 2 both, 3 neither.
    for (int places = 0; places <= 3; ++places) {
        const Setup setup([places](TWSTechnicalLine &line) {
            line.setSignSize(20);
            // Each row sets a start sign, so the start box can show ink whenever its place is
            // enabled.
            line.setLineStartSign(static_cast<TWSLineEndings>(7)); // closed arrow left
            line.setSignPlaces(static_cast<TWSSignPlaces>(places));
        });
        QTest::addRow("sign places %d, start", places)
            << setup << startBox << (places == 1 || places == 2);
        QTest::addRow("sign places %d, end", places)
            << setup << endBox << (places == 0 || places == 2);
    }
}

void TWSTechnicalLineTest::ordinalValuesDrawAsNamed()
{
    QFETCH(Setup, setup);
    QFETCH(QRect, area);
    QFETCH(bool, inked);
    const QImage image = drawnBy(setup);
    QCOMPARE(image.size(), QSize(130, 45));
    // Only whether any black pixel exists in the area is compared, not how many.
    int black = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            black += image.pixel(x, y) == Black ? 1 : 0;
    }
    QCOMPARE(black > 0, inked);
}

void TWSTechnicalLineTest::mainWindowLines_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<TWSTechnicalLineTypes>("type");
    QTest::addColumn<TWSSignPlaces>("places");
    QTest::addColumn<TWSLineEndings>("startSign");
    QTest::addColumn<TWSLineEndings>("endSign");
    QTest::addColumn<LineList>("segments");
    QTest::addColumn<QPolygon>("arrow");
    // Line2's segment runs to x 151, the widget's last column, and that end pixel must stay white.
    QTest::addColumn<PointList>("excludedEnds"); // segment ends that no other stroke covers

    QTest::newRow("Line1") << QSize(177, 45) << lsTopLeftToBottomRight << spEnd << leNothing
                           << leClosedArrowRight << LineList { QLine(1, 1, 156, 34) }
                           << QPolygon({ QPoint(156, 24), QPoint(176, 34), QPoint(156, 44) })
                           << PointList {};
    QTest::newRow("Line2") << QSize(152, 45) << lsStraightLeftToRight << spStart
                           << leClosedArrowLeft << leClosedArrowLeft
                           << LineList { QLine(21, 22, 151, 22) }
                           << QPolygon({ QPoint(21, 12), QPoint(1, 22), QPoint(21, 32) })
                           << PointList { QPoint(151, 22) };
    QTest::newRow("Line3") << QSize(89, 105) << lsTopLeftEdge << spEnd << leClosedArrowUp
                           << leClosedArrowRight
                           << LineList { QLine(1, 104, 1, 11), QLine(1, 11, 68, 11) }
                           << QPolygon({ QPoint(68, 1), QPoint(88, 11), QPoint(68, 21) })
                           << PointList {};
    QTest::newRow("Line4") << QSize(128, 79) << lsTopRightEdge << spStart << leClosedArrowLeft
                           << leClosedArrowUp
                           << LineList { QLine(21, 11, 127, 11), QLine(127, 11, 127, 78) }
                           << QPolygon({ QPoint(21, 1), QPoint(1, 11), QPoint(21, 21) })
                           << PointList { QPoint(127, 78) };
}

void TWSTechnicalLineTest::mainWindowLines()
{
    QFETCH(QSize, size);
    QFETCH(TWSTechnicalLineTypes, type);
    QFETCH(TWSSignPlaces, places);
    QFETCH(TWSLineEndings, startSign);
    QFETCH(TWSLineEndings, endSign);
    QFETCH(LineList, segments);
    QFETCH(QPolygon, arrow);
    QFETCH(PointList, excludedEnds);

    LinePanel panel;
    panel.line->resize(size);
    panel.line->setLineType(type);
    panel.line->setSignPlaces(places);
    panel.line->setLineStartSign(startSign);
    panel.line->setLineEndingsign(endSign);
    panel.line->setSignSize(20);
    const QImage image = panel.render();
    QCOMPARE(image.size(), size);

    QString where;
    // segmentDrawn fills where on failure, so the message names the step that failed.
    for (const QLine &s : segments)
        QVERIFY2(segmentDrawn(image, s.p1(), s.p2(), &where), qPrintable(where));
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(image.pixel(arrow.at(i)) == Black, "arrow vertex not drawn");
        QVERIFY2(segmentDrawn(image, arrow.at(i), arrow.at((i + 1) % 3), &where),
                 qPrintable(where));
    }
    for (const QPoint &end : excludedEnds)
        QVERIFY2(image.pixel(end) == White, "segment end point drawn");
    // Hollow arrowhead: the background shows inside.
    const QPoint inside = (arrow.at(0) + arrow.at(1) + arrow.at(2)) / 3;
    QVERIFY2(image.pixel(inside) == White, "arrow not hollow");

    // Nothing but these strokes: every black pixel lies on one of them.
    LineList strokes = segments;
    for (int i = 0; i < 3; ++i)
        strokes.append(QLine(arrow.at(i), arrow.at((i + 1) % 3)));
    int black = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            QVERIFY2(pixel == Black || pixel == White, "a colour other than pen and background");
            if (pixel != Black)
                continue;
            ++black;
            bool onStroke = false;
            for (const QLine &s : strokes)
                onStroke = onStroke || distanceToSegment(QPointF(x, y), QLineF(s)) <= 0.75;
            QVERIFY2(onStroke, qPrintable(QStringLiteral("stray pixel %1,%2").arg(x).arg(y)));
        }
    }
    QVERIFY(black > 100);
}

void TWSTechnicalLineTest::figurePoints_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<PointList>("black");
    QTest::addColumn<PointList>("white");
    QTest::addColumn<PointList>("red");
    QTest::addColumn<PointList>("blue");

    auto shadowed = [](TWSTechnicalLine &line) {
        line.setShadowVisible(true);
        line.setShadowColor(Qt::red);
    };

    // Same slope, offset along the diagonal: the shadow shows only where the line ends.
    QTest::newRow("shadow drawn first, offset by D")
        << Setup([=](TWSTechnicalLine &line) {
               line.resize(50, 50);
               line.setLineType(lsTopLeftToBottomRight);
               line.setSignPlaces(spNoWhere);
               shadowed(line);
           })
        << PointList { { 1, 1 }, { 7, 7 }, { 25, 25 }, { 42, 42 } }
        << PointList { { 49, 49 }, { 0, 0 }, { 10, 20 } } << PointList { { 43, 43 }, { 48, 48 } }
        << PointList {};

    // Sign box grows to S + D: the arrow takes its top-left S x S, the shadow its offset copy.
    QTest::newRow("shadowed start arrow")
        << Setup([=](TWSTechnicalLine &line) {
               line.resize(152, 45);
               line.setSignPlaces(spStart);
               line.setLineStartSign(leClosedArrowLeft);
               line.setSignSize(20);
               shadowed(line);
           })
        << PointList { { 21, 9 }, { 1, 19 }, { 21, 29 }, { 21, 19 }, { 100, 19 }, { 144, 19 } }
        << PointList { { 145, 19 }, { 151, 25 }, { 10, 19 } }
        << PointList { { 27, 15 }, { 7, 25 }, { 27, 35 }, { 100, 25 }, { 150, 25 } }
        << PointList {};

    QTest::newRow("filled arrow") << Setup([](TWSTechnicalLine &line) {
        line.resize(177, 45);
        line.setLineType(lsTopLeftToBottomRight);
        line.setSignSize(20);
        line.setFillColor(Qt::blue);
    }) << PointList { { 156, 24 }, { 176, 34 }, { 156, 44 } }
                                  << PointList { { 170, 25 } } << PointList {}
                                  << PointList { { 162, 34 }, { 165, 31 } };

    // A width-1 elbow runs along column 1 and row 1. Column 0, row 0 and column 129 stay white.
    QTest::newRow("pen width 1 runs one pixel inside")
        << Setup([](TWSTechnicalLine &line) {
               line.setLineType(lsTopLeftEdge);
               line.setSignPlaces(spNoWhere);
           })
        << PointList { { 1, 20 }, { 1, 1 }, { 60, 1 }, { 128, 1 } }
        << PointList { { 0, 20 }, { 2, 20 }, { 60, 0 }, { 60, 2 }, { 129, 1 } } << PointList {}
        << PointList {};

    QTest::newRow("pen width 3 runs two pixels inside")
        << Setup([](TWSTechnicalLine &line) {
               line.setLineType(lsTopLeftEdge);
               line.setSignPlaces(spNoWhere);
               QPen pen = line.lineSettings();
               pen.setWidth(3);
               line.setLineSettings(pen);
           })
        << PointList { { 1, 20 }, { 2, 20 }, { 3, 20 }, { 60, 1 }, { 60, 2 }, { 60, 3 } }
        << PointList { { 0, 20 }, { 4, 20 }, { 60, 0 }, { 60, 4 }, { 129, 2 } } << PointList {}
        << PointList {};

    // These points pin the width-3 arrow's vertices and the line's three rows, 21 to 23.
    QTest::newRow("pen width 3 shrinks the sign by 1")
        << Setup([](TWSTechnicalLine &line) {
               line.setSignSize(20);
               QPen pen = line.lineSettings();
               pen.setWidth(3);
               line.setLineSettings(pen);
           })
        << PointList { { 109, 13 }, { 127, 22 }, { 109, 31 }, { 108, 22 },
                       { 110, 22 }, { 3, 22 },   { 60, 21 },  { 60, 23 } }
        << PointList { { 115, 22 }, { 109, 10 }, { 109, 34 }, { 60, 19 }, { 60, 25 } }
        << PointList {} << PointList {};
}

void TWSTechnicalLineTest::figurePoints()
{
    QFETCH(Setup, setup);
    QFETCH(PointList, black);
    QFETCH(PointList, white);
    QFETCH(PointList, red);
    QFETCH(PointList, blue);
    const QImage image = drawnBy(setup);
    // On failure the message shows the actual colour in hex. The mask drops the alpha byte.
    auto check = [&](const PointList &points, QRgb colour, const char *name) {
        for (const QPoint &p : points) {
            QVERIFY2(image.pixel(p) == colour,
                     qPrintable(QStringLiteral("%1,%2 is not %3 but #%4")
                                    .arg(p.x())
                                    .arg(p.y())
                                    .arg(QLatin1String(name))
                                    .arg(image.pixel(p) & 0xffffff, 6, 16, QLatin1Char('0'))));
        }
    };
    check(black, Black, "black");
    check(white, White, "white");
    check(red, 0xffff0000, "red");
    check(blue, 0xff0000ff, "blue");
}

void TWSTechnicalLineTest::oversizedFigureIsClipped_data()
{
    QTest::addColumn<TWSTechnicalLineTypes>("type");
    QTest::addColumn<TWSSignPlaces>("places");
    QTest::newRow("straight, both signs") << lsStraightLeftToRight << spBoth;
    QTest::newRow("diagonal, start sign") << lsTopLeftToBottomRight << spStart;
    QTest::newRow("left elbow, end sign") << lsTopLeftEdge << spEnd;
    QTest::newRow("right elbow, both signs") << lsTopRightEdge << spBoth;
}

void TWSTechnicalLineTest::oversizedFigureIsClipped()
{
    QFETCH(TWSTechnicalLineTypes, type);
    QFETCH(TWSSignPlaces, places);
    // Signs and shadows far larger than the widget give crossing coordinates; the figure is
    // clipped to the widget, and beyond a million pixels all sizes draw alike.
    auto render = [&](int extent) {
        LinePanel panel;
        panel.line->setLineType(type);
        panel.line->setSignPlaces(places);
        panel.line->setLineStartSign(leClosedArrowLeft);
        // Sign size and shadow depth go up to the extremes of int.
        panel.line->setSignSize(extent);
        panel.line->setShadowVisible(true);
        panel.line->setShadowDepth(extent);
        panel.line->setShapeOnly(true);
        return panel.render();
    };
    const QImage huge = render(std::numeric_limits<int>::max());
    QCOMPARE(huge.size(), QSize(130, 45));
    // Any size past 2^20 must draw exactly like 2^20, and the negative extreme like -(2^20).
    QCOMPARE(huge, render(1 << 20));
    QCOMPARE(render(std::numeric_limits<int>::min()), render(-(1 << 20)));
}

void TWSTechnicalLineTest::propertyWritesRepaintOnlyOnChange_data()
{
    QTest::addColumn<Setup>("before");
    QTest::addColumn<Setup>("write");
    QTest::addColumn<bool>("repaints");
    using L = TWSTechnicalLine;
    // Rows with none start from the defaults checked in newLineDefaults. Each "same" row writes a
    // default back and expects no repaint.
    const Setup none = [](L &) {};
    auto places = [](TWSSignPlaces p) { return Setup([=](L &l) { l.setSignPlaces(p); }); };
    auto type = [](TWSTechnicalLineTypes t) { return Setup([=](L &l) { l.setLineType(t); }); };
    auto size = [](int s) { return Setup([=](L &l) { l.setSignSize(s); }); };
    auto start = [](TWSLineEndings e) { return Setup([=](L &l) { l.setLineStartSign(e); }); };
    auto end = [](TWSLineEndings e) { return Setup([=](L &l) { l.setLineEndingsign(e); }); };
    auto fill = [](QColor c) { return Setup([=](L &l) { l.setFillColor(c); }); };
    auto shadow = [](bool on) { return Setup([=](L &l) { l.setShadowVisible(on); }); };
    auto depth = [](int d) { return Setup([=](L &l) { l.setShadowDepth(d); }); };
    auto penColour = [](QColor c) {
        return Setup([=](L &l) {
            QPen pen = l.lineSettings();
            pen.setColor(c);
            l.setLineSettings(pen);
        });
    };
    auto transparent = [](bool on) { return Setup([=](L &l) { l.setTransparent(on); }); };
    auto shapeOnly = [](bool on) { return Setup([=](L &l) { l.setShapeOnly(on); }); };

    QTest::newRow("same line type") << none << type(lsStraightLeftToRight) << false;
    QTest::newRow("new line type") << none << type(lsTopLeftEdge) << true;
    QTest::newRow("same sign places") << none << places(spEnd) << false;
    QTest::newRow("new sign places") << none << places(spBoth) << true;
    QTest::newRow("same sign size") << none << size(40) << false;
    QTest::newRow("new sign size") << none << size(20) << true;
    // A start-sign change repaints only where the start is drawn (spStart or spBoth). End signs
    // follow the same rule for spEnd or spBoth.
    QTest::newRow("start sign, spEnd") << none << start(leClosedArrowUp) << false;
    QTest::newRow("start sign, spNoWhere") << places(spNoWhere) << start(leClosedArrowUp) << false;
    QTest::newRow("start sign, spStart") << places(spStart) << start(leClosedArrowUp) << true;
    QTest::newRow("start sign, spBoth") << places(spBoth) << start(leClosedArrowUp) << true;
    QTest::newRow("same start sign, spBoth") << places(spBoth) << start(leNothing) << false;
    QTest::newRow("end sign, spStart") << places(spStart) << end(leClosedArrowUp) << false;
    QTest::newRow("end sign, spEnd") << none << end(leClosedArrowUp) << true;
    QTest::newRow("end sign, spBoth") << places(spBoth) << end(leClosedArrowUp) << true;
    QTest::newRow("same fill") << none << fill(QColor()) << false;
    QTest::newRow("new fill") << none << fill(Qt::blue) << true;
    QTest::newRow("same shadow") << none << shadow(false) << false;
    QTest::newRow("shadow on") << none << shadow(true) << true;
    QTest::newRow("same depth") << none << depth(6) << false;
    QTest::newRow("new depth") << none << depth(8) << true;
    QTest::newRow("same pen") << none << penColour(Qt::black) << false;
    QTest::newRow("pen colour") << none << penColour(Qt::red) << true;
    QTest::newRow("same transparency") << none << transparent(true) << false;
    QTest::newRow("opaque") << none << transparent(false) << true;
    QTest::newRow("same shape-only") << none << shapeOnly(false) << false;
}

void TWSTechnicalLineTest::propertyWritesRepaintOnlyOnChange()
{
    QFETCH(Setup, before);
    QFETCH(Setup, write);
    QFETCH(bool, repaints);
    LinePanel panel;
    before(*panel.line);
    panel.panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.panel));
    auto *lineCounter = new PaintCounter(panel.line);
    auto *markerCounter = new PaintCounter(panel.marker);
    // Settle the first paints, then count only what the write causes.
    panel.marker->update();
    QTRY_VERIFY(markerCounter->count > 0);
    lineCounter->count = 0;
    markerCounter->count = 0;

    write(*panel.line);
    // The marker's repaint is carried out in the same pass as any repaint the write asked for.
    panel.marker->update();
    QTRY_VERIFY(markerCounter->count > 0);
    // Fenced by the marker's second paint, a missing line paint means the write asked for none.
    QCOMPARE(lineCounter->count > 0, repaints);
}

void TWSTechnicalLineTest::penChangeOnOpaqueLinePaintsAtOnce()
{
    LinePanel panel;
    panel.line->setTransparent(false);
    panel.line->setColor(Qt::yellow);
    panel.panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.panel));
    // Lets the first paint finish before the counter is attached.
    QCoreApplication::processEvents();
    auto *counter = new PaintCounter(panel.line);
    QPen pen = panel.line->lineSettings();
    pen.setColor(Qt::blue);
    panel.line->setLineSettings(pen);
    // An opaque line paints inside setLineSettings, so the count is 1 before any events run.
    QCOMPARE(counter->count, 1);
    const QImage image = panel.render();
    // Pixel (0, 0) shows the line's own yellow fill. Pixel (1, 22) lies on the straight line in
    // the new pen colour.
    QCOMPARE(image.pixel(0, 0), QColor(Qt::yellow).rgb());
    QCOMPARE(image.pixel(1, 22), QColor(Qt::blue).rgb());
}

void TWSTechnicalLineTest::shapeOnlyIgnoresPressesOutsideFigure_data()
{
    QTest::addColumn<bool>("shapeOnly");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("clicked");
    // On the 177 x 45 diagonal from (1, 1) to (156, 34), x = 60 gives y = 13.56, about 14. (60,
    // 16) is two pixels off. The hollow arrow's inside counts as part of the figure.
    QTest::newRow("on the line") << true << QPoint(60, 14) << true;
    QTest::newRow("next to the line") << true << QPoint(60, 16) << false;
    QTest::newRow("inside the hollow arrow") << true << QPoint(162, 34) << true;
    QTest::newRow("off the figure") << true << QPoint(10, 40) << false;
    QTest::newRow("off the figure, whole box") << false << QPoint(10, 40) << true;
}

void TWSTechnicalLineTest::shapeOnlyIgnoresPressesOutsideFigure()
{
    QFETCH(bool, shapeOnly);
    QFETCH(QPoint, at);
    QFETCH(bool, clicked);
    LinePanel panel;
    panel.line->resize(177, 45);
    panel.line->setLineType(lsTopLeftToBottomRight);
    panel.line->setSignSize(20);
    panel.line->setShapeOnly(shapeOnly);
    panel.panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.panel));
    // Waits until the shape region exists, so a shape-only click is tested against the real
    // figure.
    if (shapeOnly)
        QTRY_VERIFY(!panel.line->shapeRegion().isEmpty());

    QSignalSpy clicks(panel.line.data(), &TWSTechnicalLine::clicked);
    // The point is in the line's own coordinates. The spy counts clicked signals, one per accepted
    // click.
    QTest::mouseClick(panel.line, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(clicks.count(), clicked ? 1 : 0);
}

QTEST_MAIN(TWSTechnicalLineTest)
#include "twstechnicalline_test.moc"
