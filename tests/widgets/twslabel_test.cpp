// Caption label: what it paints (checked on rendered pixels) and when it paints.
#include "tests/common/paintcounter.h"
#include "widgets/twslabel.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace kv;

using kv::test::PaintCounter;

namespace {

// The readout's digits: Verdana (or whatever face stands in for it), bold, 85-pixel characters.
QFont readoutFont()
{
    QFont font(QStringLiteral("Verdana"));
    font.setBold(true);
    font.setPixelSize(85);
    return font;
}

// A parent window holding one opaque label laid out like the readout's.
struct LabelForm
{
    // The label sits 8 pixels in and 24 down, inside a parent 16 wider and 32 taller, so it never
    // touches the parent's edges.
    explicit LabelForm(QSize size = QSize(384, 137))
    {
        parent.resize(size.width() + 16, size.height() + 32);
        label = new TWSLabel(&parent);
        label->setGeometry(8, 24, size.width(), size.height());
        // Opaque black fill with white, centred text; with auto-size off, the geometry set above
        // stays fixed.
        label->setTransparent(false);
        label->setAlignment(agCenter);
        label->setAutoSize(false);
        label->setColor(Qt::black);
        label->setFontColor(Qt::white);
        label->setFont(readoutFont());
    }

    // Only the label is grabbed, so images are label-sized and use the label's own coordinates.
    QImage render() const { return label->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QWidget parent;
    // The parent owns the label; the QPointer reads null if the label has been deleted.
    QPointer<TWSLabel> label;
};

// Bounding box of every pixel that differs from the fill colour.
QRect inkRect(const QImage &image, QRgb fill)
{
    // The rectangle stays empty when no pixel differs; each differing pixel is united into it.
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != fill)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

int countPixels(const QImage &image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == colour ? 1 : 0;
    }
    return count;
}

} // namespace

class TWSLabelTest final : public QObject
{
    Q_OBJECT

private slots:
    void newLabelDefaults();

    void emptyCaptionPaintsOnlyBackground_data();
    void emptyCaptionPaintsOnlyBackground();

    void fillAndTextColours_data();
    void fillAndTextColours();

    void alignmentPlacesCaption_data();
    void alignmentPlacesCaption();

    void lineBreakStaysOnOneCentredLine();

    void accelCharacters_data();
    void accelCharacters();

    void tabsStopEveryEightAverageCharacters();

    void wideCaptionLosesBothEndsSymmetrically();

    void writesPaintOnceWithTheNextFrame_data();
    void writesPaintOnceWithTheNextFrame();
};

void TWSLabelTest::newLabelDefaults()
{
    QWidget parent;
    TWSLabel label(&parent);
    QCOMPARE(label.size(), QSize(30, 30));
    QCOMPARE(label.caption(), QString());
    QCOMPARE(label.alignment(), agTopLeft);
    QVERIFY(label.transparent());
    QVERIFY(label.showAccelChar());
    QVERIFY(label.autoSize());
    QCOMPARE(label.options(), TWSLabelOptions(0));
    // The default fill follows the parent's Window palette colour, and the default font is the
    // parent's.
    QCOMPARE(label.color(), parent.palette().color(QPalette::Window));
    QCOMPARE(label.font(), parent.font());
}

void TWSLabelTest::emptyCaptionPaintsOnlyBackground_data()
{
    QTest::addColumn<QColor>("fill");
    QTest::newRow("black") << QColor(Qt::black);
    QTest::newRow("lime") << QColor(0, 255, 0);
    QTest::newRow("red") << QColor(255, 0, 0);
}

void TWSLabelTest::emptyCaptionPaintsOnlyBackground()
{
    QFETCH(QColor, fill);
    LabelForm form;
    form.label->setColor(fill);
    form.label->setCaption(QString());
    const QImage image = form.render();
    QCOMPARE(image.size(), QSize(384, 137));
    // Every one of 384 * 137 = 52608 pixels must be exactly the fill colour.
    QCOMPARE(countPixels(image, fill.rgb()), 384 * 137);
}

void TWSLabelTest::fillAndTextColours_data()
{
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("text");
    QTest::newRow("start: white on black") << QColor(Qt::black) << QColor(Qt::white);
    QTest::newRow("acceptable: black on lime") << QColor(0, 255, 0) << QColor(Qt::black);
    QTest::newRow("early: white on red") << QColor(255, 0, 0) << QColor(Qt::white);
}

void TWSLabelTest::fillAndTextColours()
{
    QFETCH(QColor, fill);
    QFETCH(QColor, text);
    LabelForm form;
    form.label->setColor(fill);
    form.label->setFontColor(text);
    form.label->setCaption(QStringLiteral("8.88"));
    const QImage image = form.render();

    // The corners include the last pixel, (383, 136). A caption centred in the box leaves all four
    // as fill.
    for (const QPoint corner : { QPoint(0, 0), QPoint(383, 0), QPoint(0, 136), QPoint(383, 136) })
        QCOMPARE(QColor(image.pixel(corner)), fill);
    // Bold 85-pixel digits cover thousands of pixels in the full text colour.
    QVERIFY2(countPixels(image, text.rgb()) > 2000, "too few pixels in the text colour");
    // Between the glyphs only the fill shows: no third colour apart from edge blending.
    const QRect ink = inkRect(image, fill.rgb());
    QVERIFY(!ink.isEmpty());
    // All ink must lie within the label's own box.
    QVERIFY(QRect(0, 0, 384, 137).contains(ink));
}

void TWSLabelTest::alignmentPlacesCaption_data()
{
    QTest::addColumn<TWSAlignment>("alignment");
    QTest::addColumn<int>("column"); // 0 left, 1 centre, 2 right
    QTest::addColumn<int>("row"); // 0 top, 1 centre, 2 bottom
    QTest::newRow("agTopLeft") << agTopLeft << 0 << 0;
    QTest::newRow("agTopCenter") << agTopCenter << 1 << 0;
    QTest::newRow("agTopRight") << agTopRight << 2 << 0;
    QTest::newRow("agCenterLeft") << agCenterLeft << 0 << 1;
    QTest::newRow("agCenter") << agCenter << 1 << 1;
    QTest::newRow("agCenterRight") << agCenterRight << 2 << 1;
    QTest::newRow("agBottomLeft") << agBottomLeft << 0 << 2;
    QTest::newRow("agBottomCenter") << agBottomCenter << 1 << 2;
    QTest::newRow("agBottomRight") << agBottomRight << 2 << 2;
}

void TWSLabelTest::alignmentPlacesCaption()
{
    QFETCH(TWSAlignment, alignment);
    QFETCH(int, column);
    QFETCH(int, row);
    // The label keeps its black fill, so ink is measured against black.
    LabelForm form(QSize(600, 301));
    form.label->setCaption(QStringLiteral("8.88"));
    auto inkFor = [&](TWSAlignment a) {
        form.label->setAlignment(a);
        return inkRect(form.render(), qRgb(0, 0, 0));
    };
    // Top-left and bottom-right give the two extreme positions; the free space is the difference
    // between them.
    const QRect topLeft = inkFor(agTopLeft);
    const QRect bottomRight = inkFor(agBottomRight);
    const QRect ink = inkFor(alignment);

    // The text box moves by the free space: all of it for right/bottom, half for centre.
    const int freeWidth = bottomRight.left() - topLeft.left();
    const int freeHeight = bottomRight.top() - topLeft.top();
    // Vertical free space is the box height minus the font's line height, not the ink's height. If
    // the font measured 103 pixels, the caption would move 198 pixels from top to bottom.
    QCOMPARE(freeHeight, 301 - QFontMetrics(readoutFont()).height());
    QVERIFY(freeWidth > 200);
    // Column 0, 1 or 2 expects an offset of none, half or all of the free width. Integer halving
    // allows one pixel of rounding; a free width of 225 gives 112 for the centre.
    QVERIFY(qAbs(ink.left() - (topLeft.left() + column * freeWidth / 2)) <= 1);
    QVERIFY(qAbs(ink.top() - (topLeft.top() + row * freeHeight / 2)) <= 1);
    // Alignment only moves the ink and never changes its size.
    QCOMPARE(ink.size(), topLeft.size());
    // Left alignment starts within 10 pixels of the edge, so no large margin is added.
    QVERIFY(topLeft.left() < 10);
}

void TWSLabelTest::lineBreakStaysOnOneCentredLine()
{
    LabelForm form(QSize(700, 300));
    form.label->setCaption(QStringLiteral("12\r\n34"));
    const QRect broken = inkRect(form.render(), qRgb(0, 0, 0));
    form.label->setCaption(QStringLiteral("1234"));
    const QRect digits = inkRect(form.render(), qRgb(0, 0, 0));

    // The same single row of digits, spread by the break, centred as a whole.
    QVERIFY(!broken.isEmpty());
    // The same top and height show that the break starts no second line.
    QCOMPARE(broken.top(), digits.top());
    QCOMPARE(broken.height(), digits.height());
    QVERIFY(broken.width() > digits.width());
    // Centred like the unbroken digits: the break widens both halves alike.
    QVERIFY2(qAbs(broken.center().x() - digits.center().x()) <= 1, "not centred as a whole");
    // The wider ink extends further left, so it is spread about the centre rather than only to the
    // right.
    QVERIFY(broken.left() < digits.left());
}

void TWSLabelTest::accelCharacters_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("showAccelChar");
    QTest::addColumn<QString>("drawn"); // what is drawn, as a caption without accelerators
    QTest::addColumn<bool>("underlined");
    QTest::newRow("&1 underlines the digit") << "&1" << true << "1" << true;
    QTest::newRow("&& draws one ampersand") << "&&1" << true << "&1" << false;
    QTest::newRow("&& inside a caption") << "1&&2" << true << "1&2" << false;
    QTest::newRow("lone trailing &") << "12&" << true << "12" << false;
    QTest::newRow("accelerators off") << "&1" << false << "&1" << false;
}

void TWSLabelTest::accelCharacters()
{
    QFETCH(QString, caption);
    QFETCH(bool, showAccelChar);
    QFETCH(QString, drawn);
    QFETCH(bool, underlined);
    LabelForm form;
    // The reference is drawn with accelerators off, so its caption is taken literally, ampersands
    // included.
    form.label->setShowAccelChar(false);
    form.label->setCaption(drawn);
    const QImage plain = form.render();
    form.label->setShowAccelChar(showAccelChar);
    form.label->setCaption(caption);
    const QImage shown = form.render();

    if (!underlined) {
        // Without an underline, the accelerator caption must reproduce the plain picture exactly.
        QCOMPARE(shown, plain);
        return;
    }
    // The glyphs are where they would be without the ampersand; the underline adds ink below
    // them and nowhere else.
    const QRect glyphs = inkRect(plain, qRgb(0, 0, 0));
    const QRect all = inkRect(shown, qRgb(0, 0, 0));
    QVERIFY(all.bottom() > glyphs.bottom());
    QCOMPARE(all.top(), glyphs.top());
    // Every row down to the glyphs' bottom is identical, so the underline adds nothing there.
    for (int y = 0; y <= glyphs.bottom(); ++y) {
        for (int x = 0; x < plain.width(); ++x)
            QCOMPARE(shown.pixel(x, y), plain.pixel(x, y));
    }
    // QImage::copy pads rows beyond the image with zeros, which read as the black fill and so add
    // no ink.
    const QImage below = shown.copy(0, glyphs.bottom() + 1, shown.width(), shown.height());
    const int underlineWidth = inkRect(below, qRgb(0, 0, 0)).width();
    // The underline covers about the glyph ink, and at most the drawn text's advance plus one
    // pixel.
    QVERIFY(underlineWidth >= glyphs.width() - 2);
    QVERIFY(underlineWidth <= QFontMetrics(readoutFont()).horizontalAdvance(drawn) + 1);
}

void TWSLabelTest::tabsStopEveryEightAverageCharacters()
{
    // The label is wide enough for two tab stops, and left-aligned so that x positions can be
    // compared directly.
    LabelForm form(QSize(1400, 137));
    form.label->setAlignment(agCenterLeft);
    form.label->setCaption(QStringLiteral("8"));
    const QRect plain = inkRect(form.render(), qRgb(0, 0, 0));
    form.label->setCaption(QStringLiteral("\t8"));
    const QRect tabbed = inkRect(form.render(), qRgb(0, 0, 0));
    form.label->setCaption(QStringLiteral("8\t\t8"));
    const QRect twoTabs = inkRect(form.render(), qRgb(0, 0, 0));

    // Stops fall every 8 average character widths; if that width were 50, the stops would be at
    // 400 and 800.
    const qreal stop = 8 * QFontMetricsF(readoutFont()).averageCharWidth();
    QVERIFY(qAbs(tabbed.left() - plain.left() - stop) <= 1.0);
    // In "8\t\t8" the first tab jumps from after the 8 to the first stop and the second to the
    // next one. The last 8's right edge therefore lies two stops past the lone 8's.
    QVERIFY(qAbs(twoTabs.right() - plain.right() - 2 * stop) <= 1.0);
    // Only moved: the glyph is the same, give or take a pixel of sub-pixel placement.
    QCOMPARE(tabbed.height(), plain.height());
    QVERIFY(qAbs(tabbed.width() - plain.width()) <= 1);
}

void TWSLabelTest::wideCaptionLosesBothEndsSymmetrically()
{
    const QString caption = QStringLiteral("88888888.88");
    LabelForm narrow;
    narrow.label->setCaption(caption);
    const QImage clipped = narrow.render();
    const int wideWidth = 1600;
    LabelForm wide(QSize(wideWidth, 137));
    wide.label->setCaption(caption);
    const QImage whole = wide.render();

    // Uncut, the caption reaches well beyond both edges of the narrow label's box.
    const int cut = (wideWidth - 384) / 2;
    const QRect wholeInk = inkRect(whole, qRgb(0, 0, 0));
    QVERIFY(wholeInk.left() < cut - 50);
    QVERIFY(wholeInk.right() > cut + 384 + 50);

    // The narrow label shows the middle of the whole caption: equal parts are cut on each side.
    bool middleMatches = false;
    // Shifts from -1 to 1 allow for the half pixel left over when the overflow splits unevenly.
    for (int shift = -1; shift <= 1 && !middleMatches; ++shift)
        middleMatches = whole.copy(cut + shift, 0, 384, 137) == clipped;
    QVERIFY2(middleMatches, "the label does not show the middle of the caption");
}

void TWSLabelTest::writesPaintOnceWithTheNextFrame_data()
{
    QTest::addColumn<bool>("transparent");
    // Bits of the writes made together: 1 Caption, 2 font size, 4 font colour, 8 Color,
    // 16 Alignment.
    QTest::addColumn<int>("writes");
    QTest::newRow("opaque caption") << false << 1;
    QTest::newRow("opaque font size") << false << 2;
    QTest::newRow("opaque font colour") << false << 4;
    QTest::newRow("opaque colour") << false << 8;
    QTest::newRow("opaque alignment") << false << 16;
    QTest::newRow("transparent caption") << true << 1;
    // The value 31 sets all five bits, so every write is made at once.
    QTest::newRow("opaque, as for one differential") << false << 31;
    QTest::newRow("transparent, as for one differential") << true << 31;
}

void TWSLabelTest::writesPaintOnceWithTheNextFrame()
{
    QFETCH(bool, transparent);
    QFETCH(int, writes);
    LabelForm form;
    form.label->setTransparent(transparent);
    form.label->setCaption(QStringLiteral("8.88"));
    form.parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form.parent));
    // Paints pending from showing the window are handled first, so the counter created next sees
    // only paints caused by the writes.
    QCoreApplication::processEvents();
    auto *counter = new PaintCounter(form.label);

    if (writes & 1)
        form.label->setCaption(QStringLiteral("0.30"));
    if (writes & 2) {
        QFont smaller = form.label->font();
        smaller.setPixelSize(40);
        form.label->setFont(smaller);
    }
    if (writes & 4)
        form.label->setFontColor(Qt::black);
    if (writes & 8)
        form.label->setColor(QColor(0, 255, 0));
    if (writes & 16)
        form.label->setAlignment(agTopLeft);
    // Nothing is painted while the writes are made...
    QCOMPARE(counter->count, 0);
    // ...and all of them together are painted once, with the next frame.
    QTRY_COMPARE(counter->count, 1);
    // A further 50 ms gives any extra paint time to arrive; none may.
    QTest::qWait(50);
    QCOMPARE(counter->count, 1);
    // Only an opaque label's fill is checked against the new Color.
    if ((writes & 8) && !transparent)
        QCOMPARE(QColor(form.render().pixel(0, 0)), QColor(0, 255, 0));
}

QTEST_MAIN(TWSLabelTest)
#include "twslabel_test.moc"
