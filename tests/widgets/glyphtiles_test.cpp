// Big glyphs from tiles: the same pixels as the caption drawn from its outlines, whatever was
// drawn before with the same tiles.
#include "widgets/glyphtiles.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <memory>
#include <tuple>

using namespace kv;

namespace {

const QSize Box(600, 300);

QFont digitsFont(int pixels)
{
    QFont font(QStringLiteral("Verdana"));
    font.setBold(true);
    font.setPixelSize(pixels);
    return font;
}

// One line laid out as the caption label lays out its caption.
std::unique_ptr<QTextLayout> laidOut(const QString &text, int pixels)
{
    auto layout = std::make_unique<QTextLayout>(text, digitsFont(pixels));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLineWidth(1.0e6);
    line.setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}

// Centred in the box, as the readout centres its digits.
QPoint centred(const QTextLayout &layout)
{
    const QTextLine line = layout.lineAt(0);
    return QPoint((Box.width() - qRound(line.naturalTextWidth())) / 2,
                  (Box.height() - qRound(line.height())) / 2);
}

QImage filled(QImage::Format format, const QColor &background)
{
    QImage image(Box, format);
    image.fill(background);
    return image;
}

QImage drawnPlain(QImage::Format format, const QString &text, int pixels, const QColor &background,
                  const QColor &ink)
{
    QImage image = filled(format, background);
    const auto layout = laidOut(text, pixels);
    QPainter painter(&image);
    painter.setClipRect(QRect(QPoint(0, 0), Box));
    painter.setPen(ink);
    layout->draw(&painter, centred(*layout));
    return image;
}

// Through the tiles where they take the caption, else plainly; whether they took it.
bool drawnTiled(GlyphTiles &tiles, QImage &image, const QString &text, int pixels,
                const QColor &ink)
{
    const auto layout = laidOut(text, pixels);
    QPainter painter(&image);
    painter.setClipRect(QRect(QPoint(0, 0), Box));
    if (tiles.draw(painter, *layout, centred(*layout), ink))
        return true;
    painter.setPen(ink);
    layout->draw(&painter, centred(*layout));
    return false;
}

int differingPixels(const QImage &a, const QImage &b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    }
    return count;
}

struct Verdict
{
    QColor background;
    QColor ink;
};
const Verdict Acceptable { QColor(0, 255, 0), QColor(0, 0, 0) };
const Verdict Early { QColor(255, 0, 0), QColor(255, 255, 255) };

} // namespace

class GlyphTilesTest final : public QObject
{
    Q_OBJECT

private slots:
    void sameAsOutlinesAfterOtherDrawings_data();
    void sameAsOutlinesAfterOtherDrawings();
    void boundedBytes();
};

void GlyphTilesTest::sameAsOutlinesAfterOtherDrawings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("acceptable");
    QTest::addColumn<int>("format");
    const QStringList texts { QStringLiteral("8.88"),  QStringLiteral("0.13"),
                              QStringLiteral("-0.07"), QStringLiteral("12.34"),
                              QStringLiteral("0.00"),  QStringLiteral("9.61") };
    for (const QString &text : texts) {
        for (const int pixels : { 40, 65, 97, 150, 230 }) {
            for (const bool acceptable : { true, false }) {
                for (const QImage::Format format :
                     { QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied }) {
                    QTest::addRow("%s %dpx %s %s", qPrintable(text), pixels,
                                  acceptable ? "lime" : "red",
                                  format == QImage::Format_RGB32 ? "rgb32" : "argb32pm")
                        << text << pixels << acceptable << int(format);
                }
            }
        }
    }
}

// The same text in the other verdict's colours, the reference text and another size go
// through the same tiles first: a tile taken for the wrong colour, place or size shows.
void GlyphTilesTest::sameAsOutlinesAfterOtherDrawings()
{
    QFETCH(QString, text);
    QFETCH(int, pixels);
    QFETCH(bool, acceptable);
    QFETCH(int, format);
    const auto imageFormat = QImage::Format(format);
    const Verdict shown = acceptable ? Acceptable : Early;
    const Verdict other = acceptable ? Early : Acceptable;
    const bool outlines = pixels > 64;

    GlyphTiles tiles;
    for (const auto &[earlierText, earlierPixels, earlier] :
         { std::tuple(text, pixels, other), std::tuple(QStringLiteral("8.88"), pixels, shown),
           std::tuple(text, pixels + 1, shown) }) {
        QImage image = filled(imageFormat, earlier.background);
        drawnTiled(tiles, image, earlierText, earlierPixels, earlier.ink);
    }
    const QImage expected = drawnPlain(imageFormat, text, pixels, shown.background, shown.ink);
    for (int pass = 0; pass < 2; ++pass) {
        QImage image = filled(imageFormat, shown.background);
        QCOMPARE(drawnTiled(tiles, image, text, pixels, shown.ink), outlines);
        QCOMPARE(differingPixels(image, expected), 0);
    }
    QCOMPARE(tiles.tileCount() > 0, outlines);
}

// Sizes that keep changing (a window being resized) never hold much more than the bound:
// at most one tile beyond it, and a tile of these sizes is under 1 MB.
void GlyphTilesTest::boundedBytes()
{
    GlyphTiles tiles;
    std::size_t most = 0;
    for (int pixels = 200; pixels < 420; pixels += 5) {
        QImage image = filled(QImage::Format_RGB32, Early.background);
        QVERIFY(drawnTiled(tiles, image, QStringLiteral("0.123456789"), pixels, Early.ink));
        QVERIFY(tiles.bytes() <= GlyphTiles::MaxBytes + (1u << 20));
        most = std::max(most, tiles.bytes());
    }
    QVERIFY(most > GlyphTiles::MaxBytes / 2); // the bound was reached, not just approached
}

QTEST_MAIN(GlyphTilesTest)
#include "glyphtiles_test.moc"
