// Picture boxes on a white window: fitting styles, auto-size, ListIndex writes, damaged
// pictures and the program's own boxes with the real pictures.
#include "assets/pictureresources.h"
#include "tests/common/paintcounter.h"
#include "tests/widgets/testjpeg.h"
#include "widgets/twsgraphiclist.h"
#include "widgets/twslimage.h"

#include <QSet>
#include <QTest>

#include <memory>

using kv::TWSBitmapStyle;
using kv::TWSGraphicList;
using kv::TWSLImage;

using kv::test::PaintCounter;

namespace {

// Builds the nearest-neighbour result the box is expected to draw, with no blending. Destination
// pixel (x, y) takes source pixel (x * sourceWidth / destinationWidth, y * sourceHeight /
// destinationHeight), and the integer division rounds down. Example: with a 32-wide source and a
// 48-wide destination, x = 47 reads source column 47 * 32 / 48 = 31, the last one.
QImage expectedSampling(const QImage &source, QSize destination)
{
    QImage result(destination, QImage::Format_RGB32);
    for (int y = 0; y < destination.height(); ++y)
        for (int x = 0; x < destination.width(); ++x)
            result.setPixel(x, y,
                            source.pixel(x * source.width() / destination.width(),
                                         y * source.height() / destination.height()));
    return result;
}

// Both bounds of the rectangle are inclusive. An empty rectangle passes at once because the loops
// never run. Pixels are compared with opaque white, so the image must already be RGB32, as shown()
// makes it.
bool allWhite(const QImage &image, const QRect &rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

} // namespace

class TestTWSLImage final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void destinationByStyle_data();
    void destinationByStyle();
    void drawsByStyle_data();
    void drawsByStyle();
    void stretchRepeatsAndDropsWholeRowsAndColumns_data();
    void stretchRepeatsAndDropsWholeRowsAndColumns();
    void autosizeTakesPictureSizeWithTopLeftFixed_data();
    void autosizeTakesPictureSizeWithTopLeftFixed();
    void listIndexOutOfRangeEmptiesTheBox();
    void negativeListIndexChangesNothing();
    void sameListIndexCausesNoRepaint();
    void opaqueBoxPaintsAtOnceTransparentLater();
    void backgroundColours();
    void damagedPicturesPaintQuietly_data();
    void damagedPicturesPaintQuietly();
    void destroyedListEmptiesTheBox();
    void controllerPictureDraws57By87();
    void monitorPreviewShowsHalfSize_data();
    void monitorPreviewShowsHalfSize();
    void picturesDecodedAheadAreThoseDecodedWhenPainted();
    void entriesChangedAfterDecodingAheadShowTheirNewPictures();

private:
    // Paints the box until auto-size has settled, then returns what the window shows in it.
    QImage shown(TWSLImage &box);
    TWSLImage &newBox(QRect geometry, TWSBitmapStyle style, TWSGraphicList *list, int index);

    std::unique_ptr<QWidget> m_window;
    TWSGraphicList *m_blocks = nullptr; // entry 0: 32 x 16 blocks, 1: 3 x 3 blocks
    // Entry 0 of m_blocks, decoded once in init() and used as the reference bitmap. It is a null
    // QImage if decoding fails.
    QImage m_blocksBitmap;
};

void TestTWSLImage::init()
{
    // Each test gets a fresh 700 x 700 window with a white, auto-filled background. Anything the
    // box leaves unpainted therefore reads as pure white in the grabbed image.
    m_window = std::make_unique<QWidget>();
    m_window->resize(700, 700);
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_window->setPalette(palette);
    m_window->setAutoFillBackground(true);
    // The list is a child of the window, so cleanup() deletes it together with every box.
    m_blocks = new TWSGraphicList(m_window.get());
    m_blocks->append(
        { QStringLiteral("blocks"),
          testjpeg::encode(testjpeg::blockPicture(4, 2, 8), testjpeg::Kind::Baseline) });
    m_blocks->append(
        { QStringLiteral("tiny"),
          testjpeg::encode(testjpeg::blockPicture(3, 3, 1), testjpeg::Kind::Baseline) });
    m_blocksBitmap = m_blocks->render(0).value_or(QImage());
    m_window->show();
    // The grabs in shown() need a window that has been exposed and painted, so the test waits for
    // exposure before going on.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// Resetting the pointer deletes the window and every child made during the test, including boxes,
// lists and counters, so no state carries over to the next test.
void TestTWSLImage::cleanup() { m_window.reset(); }

// Makes the box opaque and sets style and index before attaching the list, so the first paint sees
// the full setup. The window owns the box, and the returned reference stays valid until cleanup().
TWSLImage &TestTWSLImage::newBox(QRect geometry, TWSBitmapStyle style, TWSGraphicList *list,
                                 int index)
{
    auto *box = new TWSLImage(m_window.get());
    box->setGeometry(geometry);
    box->setTransparent(false);
    box->setStyle(style);
    box->setListIndex(index);
    box->setImageList(list);
    box->show();
    return *box;
}

QImage TestTWSLImage::shown(TWSLImage &box)
{
    // Auto-size can change the box's size while it paints. The loop repaints until the size holds
    // steady for a round, trying at most three times.
    for (int round = 0; round < 3; ++round) {
        const QSize before = box.size();
        box.repaint();
        QCoreApplication::processEvents();
        if (box.size() == before)
            break;
    }
    // Grabs the window rather than the box, so the background behind a transparent box is
    // included. The result is converted to RGB32 so pixels compare with qRgb values.
    return m_window->grab(box.geometry()).toImage().convertToFormat(QImage::Format_RGB32);
}

void TestTWSLImage::destinationByStyle_data()
{
    QTest::addColumn<TWSBitmapStyle>("style");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("destination");
    // Centre: (51 - 20) / 2 = 15 and (40 - 10) / 2 = 15. When the picture is bigger than the area,
    // (10 - 15) / 2 = -2 and (10 - 13) / 2 = -1, because the division truncates toward zero.
    QTest::newRow("none") << kv::sbNone << QRect(0, 0, 50, 40) << QSize(80, 20)
                          << QRect(0, 0, 80, 20);
    QTest::newRow("autosize") << kv::sbAutosize << QRect(3, 4, 10, 10) << QSize(8, 6)
                              << QRect(3, 4, 8, 6);
    QTest::newRow("centre") << kv::sbCenter << QRect(0, 0, 51, 40) << QSize(20, 10)
                            << QRect(15, 15, 20, 10);
    QTest::newRow("centre bigger picture")
        << kv::sbCenter << QRect(0, 0, 10, 10) << QSize(15, 13) << QRect(-2, -1, 15, 13);
    QTest::newRow("stretch") << kv::sbStretch << QRect(2, 2, 138, 150) << QSize(276, 300)
                             << QRect(2, 2, 138, 150);
    QTest::newRow("keep aspect: controller")
        << kv::sbKeepAspRatio << QRect(0, 0, 60, 88) << QSize(420, 646) << QRect(0, 0, 57, 87);
    QTest::newRow("keep aspect: monitor")
        << kv::sbKeepAspRatio << QRect(0, 0, 138, 150) << QSize(276, 300) << QRect(0, 0, 138, 150);
    // A 10 x 20 picture in a 100 x 50 area is limited by height: the scale is 2.5, giving 25 x 50.
    // Keep width scales 50 x 30 to width 100, so height 60. Keep height scales it to height 60, so
    // width 100.
    QTest::newRow("keep aspect: enlarges")
        << kv::sbKeepAspRatio << QRect(0, 0, 100, 50) << QSize(10, 20) << QRect(0, 0, 25, 50);
    QTest::newRow("keep width") << kv::sbKeepWidth << QRect(0, 0, 100, 10) << QSize(50, 30)
                                << QRect(0, 0, 100, 60);
    QTest::newRow("keep height") << kv::sbKeepHeight << QRect(0, 0, 10, 60) << QSize(50, 30)
                                 << QRect(0, 0, 100, 60);
    // Tile gives one tile at the area's top-left; the repeats are not part of the rectangle. A
    // picture with zero width gives a null QRect.
    QTest::newRow("tile") << kv::sbTile << QRect(1, 1, 100, 100) << QSize(7, 9)
                          << QRect(1, 1, 7, 9);
    QTest::newRow("no picture") << kv::sbStretch << QRect(0, 0, 10, 10) << QSize(0, 5) << QRect();
}

void TestTWSLImage::destinationByStyle()
{
    QFETCH(TWSBitmapStyle, style);
    QFETCH(QRect, area);
    QFETCH(QSize, picture);
    QFETCH(QRect, destination);
    // destinationRect is static, so the layout is checked without painting anything.
    QCOMPARE(TWSLImage::destinationRect(style, area, picture), destination);
}

void TestTWSLImage::drawsByStyle_data()
{
    QTest::addColumn<TWSBitmapStyle>("style");
    QTest::addColumn<QSize>("boxSize");
    QTest::addColumn<QRect>("picture"); // where the picture lands, scaled by sampling
    QTest::newRow("none") << kv::sbNone << QSize(50, 30) << QRect(0, 0, 32, 16);
    // The picture here is the 32 x 16 entry 0. Centre in 51 x 30 gives (51 - 32) / 2 = 9 and (30 -
    // 16) / 2 = 7. Keep aspect in 70 x 60 is limited by width: 70 / 32 of 16 is 35.
    QTest::newRow("centre") << kv::sbCenter << QSize(51, 30) << QRect(9, 7, 32, 16);
    QTest::newRow("stretch") << kv::sbStretch << QSize(45, 37) << QRect(0, 0, 45, 37);
    QTest::newRow("keep aspect") << kv::sbKeepAspRatio << QSize(70, 60) << QRect(0, 0, 70, 35);
    QTest::newRow("keep width") << kv::sbKeepWidth << QSize(48, 40) << QRect(0, 0, 48, 24);
    QTest::newRow("keep height") << kv::sbKeepHeight << QSize(60, 24) << QRect(0, 0, 48, 24);
}

void TestTWSLImage::drawsByStyle()
{
    QFETCH(TWSBitmapStyle, style);
    QFETCH(QSize, boxSize);
    QFETCH(QRect, picture);
    TWSLImage &box = newBox(QRect(QPoint(20, 30), boxSize), style, m_blocks, 0);
    const QImage image = shown(box);
    QCOMPARE(image.size(), boxSize);
    const QImage drawn = image.copy(picture);
    // The comparison is exact, so any smoothing by the box makes this fail.
    QCOMPARE(drawn, expectedSampling(m_blocksBitmap, picture.size()));
    // Everything around the picture is the white background.
    QImage rest = image;
    // Whitens the picture's own area in a copy. The check below then covers only the surroundings.
    for (int y = picture.top(); y <= picture.bottom(); ++y)
        for (int x = picture.left(); x <= picture.right(); ++x)
            rest.setPixel(x, y, qRgb(255, 255, 255));
    QVERIFY(allWhite(rest, rest.rect()));
}

void TestTWSLImage::stretchRepeatsAndDropsWholeRowsAndColumns_data()
{
    QTest::addColumn<QSize>("boxSize");
    // Sizes that repeat rows (6, 5), that drop them (2), and that do both at once, one per axis
    // (11 x 1).
    QTest::newRow("doubled") << QSize(6, 6);
    QTest::newRow("3 to 5") << QSize(5, 5);
    QTest::newRow("3 to 2") << QSize(2, 2);
    QTest::newRow("wide and flat") << QSize(11, 1);
}

void TestTWSLImage::stretchRepeatsAndDropsWholeRowsAndColumns()
{
    QFETCH(QSize, boxSize);
    const QImage tiny = m_blocks->render(1).value_or(QImage());
    QCOMPARE(tiny.size(), QSize(3, 3));
    TWSLImage &box = newBox(QRect(QPoint(5, 5), boxSize), kv::sbStretch, m_blocks, 1);
    const QImage image = shown(box);
    // The nine source colours. A blended or filtered pixel would not be among them.
    QSet<QRgb> sourceColours;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            sourceColours.insert(tiny.pixel(x, y));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // No mixed colours, and exactly the pixel of the row/column mapping.
            QVERIFY(sourceColours.contains(image.pixel(x, y)));
            // Example for width 5: x = 0..4 maps to source columns 0, 0, 1, 1, 2.
            QCOMPARE(image.pixel(x, y),
                     tiny.pixel(x * 3 / boxSize.width(), y * 3 / boxSize.height()));
        }
}

void TestTWSLImage::autosizeTakesPictureSizeWithTopLeftFixed_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QSize>("size");
    // Expected sizes are those of the program's device pictures. Index 5 lies past the list, and
    // the box falls back to 20 x 20.
    QTest::newRow("touchpad") << 0 << QSize(287, 142);
    QTest::newRow("starting block") << 1 << QSize(204, 160);
    QTest::newRow("start system") << 2 << QSize(174, 169);
    QTest::newRow("push button") << 3 << QSize(174, 174);
    QTest::newRow("beyond the list") << 5 << QSize(20, 20);
}

void TestTWSLImage::autosizeTakesPictureSizeWithTopLeftFixed()
{
    QFETCH(int, index);
    QFETCH(QSize, size);
    auto *devices = new TWSGraphicList(m_window.get());
    QVERIFY(kv::loadDevicePictures(*devices));
    // As the configuration window's boxes: laid out for the touchpad, then switched.
    TWSLImage &box = newBox(QRect(36, 265, 287, 142), kv::sbAutosize, devices, 0);
    // Settles the box at the touchpad picture's size before the index changes.
    QCOMPARE(shown(box).size(), QSize(287, 142));
    box.setListIndex(index);
    const QImage image = shown(box);
    // The top-left corner stays at (36, 265) whatever size auto-size chooses.
    QCOMPARE(box.geometry(), QRect(QPoint(36, 265), size));
    if (index < devices->count())
        QCOMPARE(image, devices->render(index).value_or(QImage()));
    else
        QVERIFY(allWhite(image, image.rect()));
}

void TestTWSLImage::listIndexOutOfRangeEmptiesTheBox()
{
    TWSLImage &box = newBox(QRect(10, 10, 40, 20), kv::sbNone, m_blocks, 0);
    QVERIFY(!allWhite(shown(box), QRect(0, 0, 32, 16)));
    box.setListIndex(5);
    // An out-of-range index is stored as given, but the box holds no picture and paints only
    // background.
    QCOMPARE(box.ListIndex(), 5);
    QVERIFY(box.isEmpty());
    QVERIFY(allWhite(shown(box), QRect(0, 0, 40, 20)));
}

void TestTWSLImage::negativeListIndexChangesNothing()
{
    TWSLImage &box = newBox(QRect(10, 10, 40, 20), kv::sbNone, m_blocks, 0);
    const QImage before = shown(box);
    box.setListIndex(-1);
    // A negative index is rejected: ListIndex keeps 0 and the painted image is unchanged.
    QCOMPARE(box.ListIndex(), 0);
    QCOMPARE(shown(box), before);
}

void TestTWSLImage::sameListIndexCausesNoRepaint()
{
    TWSLImage &box = newBox(QRect(10, 10, 40, 20), kv::sbNone, m_blocks, 1);
    shown(box);
    // Flushes pending paints before the counter is attached, so only paints caused by the writes
    // below are counted.
    QCoreApplication::processEvents();
    PaintCounter counter(&box);
    box.setListIndex(1);
    QCoreApplication::processEvents();
    QCOMPARE(counter.count, 0);
    box.setListIndex(0);
    // The count rises without any event processing, so an opaque box paints inside setListIndex
    // itself.
    QCOMPARE(counter.count, 1);
}

void TestTWSLImage::opaqueBoxPaintsAtOnceTransparentLater()
{
    TWSLImage &box = newBox(QRect(10, 10, 40, 20), kv::sbNone, m_blocks, 0);
    shown(box);
    PaintCounter counter(&box);
    box.setListIndex(1); // opaque: painted before returning
    QCOMPARE(counter.count, 1);
    box.setStyle(kv::sbStretch);
    // A style change on an opaque box also paints before returning.
    QCOMPARE(counter.count, 2);

    box.setTransparent(true);
    QCoreApplication::processEvents();
    // Processes the events from setTransparent first, then resets the count, so only the index
    // change is measured.
    counter.count = 0;
    box.setListIndex(0); // transparent: only invalidated
    QCOMPARE(counter.count, 0);
    // QTRY_VERIFY runs the event loop until the queued paint arrives.
    QTRY_VERIFY(counter.count > 0);
}

void TestTWSLImage::backgroundColours()
{
    QPalette yellow = m_window->palette();
    yellow.setColor(QPalette::Window, QColor(255, 255, 0));
    m_window->setPalette(yellow);
    TWSLImage &box = newBox(QRect(10, 10, 60, 30), kv::sbNone, m_blocks, 0);
    // Without setColor, the box's colour follows the parent window's palette colour. Pixel (50,
    // 25) lies outside the 32 x 16 picture, so it shows the background.
    QCOMPARE(box.Color(), QColor(255, 255, 0));
    QCOMPARE(shown(box).pixel(50, 25), qRgb(255, 255, 0));

    // Setting a colour explicitly clears ParentColor.
    box.setColor(QColor(0, 0, 128));
    QVERIFY(!box.ParentColor());
    QCOMPARE(shown(box).pixel(50, 25), qRgb(0, 0, 128));

    // Transparent: the window shows through around the picture.
    box.setTransparent(true);
    const QImage image = shown(box);
    QCOMPARE(image.pixel(50, 25), qRgb(255, 255, 0));
    // The picture still draws over the window. The check uses near() because JPEG coding is lossy.
    QVERIFY(testjpeg::near(image.pixel(4, 4), qRgb(255, 0, 0)));
}

void TestTWSLImage::damagedPicturesPaintQuietly_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    const QByteArray good
        = testjpeg::encode(testjpeg::blockPicture(4, 2, 8), testjpeg::Kind::Baseline);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("truncated header") << good.left(100);
    QTest::newRow("truncated data") << good.left(good.size() / 2);
    QTest::newRow("no end marker") << good.left(good.size() - 2);
    QByteArray scrambled = good;
    // Starting 20 bytes past the start-of-scan marker, every third byte becomes 0xFF. The last two
    // bytes are left intact.
    for (qsizetype i = scrambled.indexOf("\xFF\xDA") + 20; i < scrambled.size() - 2; i += 3)
        scrambled[i] = static_cast<char>(0xFF);
    QTest::newRow("scrambled data") << scrambled;
    QTest::newRow("not a JPEG") << QByteArray("GIF89a, or anything else at all");
    QTest::newRow("absurd size") << testjpeg::withFrameSize(good, 20000, 20000);
}

void TestTWSLImage::damagedPicturesPaintQuietly()
{
    QFETCH(QByteArray, jpeg);
    auto *list = new TWSGraphicList(m_window.get());
    list->append({ QStringLiteral("damaged"), jpeg });
    // Every damaged variant must fail to decode and give an empty optional.
    QVERIFY(!list->render(0));
    TWSLImage &box = newBox(QRect(10, 10, 40, 30), kv::sbStretch, list, 0);
    // The box paints only its white background and does not fail.
    QVERIFY(allWhite(shown(box), QRect(0, 0, 40, 30)));
}

void TestTWSLImage::destroyedListEmptiesTheBox()
{
    auto *list = new TWSGraphicList(m_window.get());
    list->append({ QStringLiteral("blocks"),
                   testjpeg::encode(testjpeg::blockPicture(4, 2, 8), testjpeg::Kind::Baseline) });
    TWSLImage &box = newBox(QRect(10, 10, 50, 50), kv::sbAutosize, list, 0);
    QCOMPARE(shown(box).size(), QSize(32, 16));
    // Deleting the list must clear the box's pointer to it. Auto-size then falls back to 20 x 20
    // at the same top-left.
    delete list;
    QCOMPARE(box.ImageList(), nullptr);
    QVERIFY(box.isEmpty());
    const QImage image = shown(box);
    QCOMPARE(box.geometry(), QRect(10, 10, 20, 20));
    QVERIFY(allWhite(image, image.rect()));
}

void TestTWSLImage::controllerPictureDraws57By87()
{
    auto *devices = new TWSGraphicList(m_window.get());
    QVERIFY(kv::loadDevicePictures(*devices));
    // Index 4 is the controller picture, in a 60 x 88 box keeping aspect ratio.
    TWSLImage &box = newBox(QRect(529, 161, 60, 88), kv::sbKeepAspRatio, devices, 4);
    const QImage image = shown(box);
    QCOMPARE(image.size(), QSize(60, 88));
    const QImage controller = devices->render(4).value_or(QImage());
    QCOMPARE(image.copy(0, 0, 57, 87), expectedSampling(controller, QSize(57, 87)));
    QVERIFY(allWhite(image, QRect(57, 0, 3, 88)));
    QVERIFY(allWhite(image, QRect(0, 87, 60, 1)));
    // Guards against a blank picture passing the sampling check.
    QVERIFY(!allWhite(image, QRect(0, 0, 57, 87)));
}

void TestTWSLImage::monitorPreviewShowsHalfSize_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("empty monitor") << 0;
    QTest::newRow("acceptable") << 1;
    QTest::newRow("early") << 2;
}

void TestTWSLImage::monitorPreviewShowsHalfSize()
{
    QFETCH(int, index);
    auto *monitors = new TWSGraphicList(m_window.get());
    QVERIFY(kv::loadMonitorPictures(*monitors));
    // 276 x 300 stretched into 138 x 150 is exactly half. Sampling picks every second pixel, since
    // x * 276 / 138 = 2x.
    TWSLImage &box = newBox(QRect(488, 1, 138, 150), kv::sbStretch, monitors, index);
    const QImage image = shown(box);
    const QImage preview = monitors->render(index).value_or(QImage());
    QCOMPARE(preview.size(), QSize(276, 300));
    QImage half(138, 150, QImage::Format_RGB32);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 138; ++x)
            half.setPixel(x, y, preview.pixel(2 * x, 2 * y));
    QCOMPARE(image, half);
}

// QTEST_MAIN only defines main. The slots defined after it still belong to the class and run as
// tests.
QTEST_MAIN(TestTWSLImage)
void TestTWSLImage::picturesDecodedAheadAreThoseDecodedWhenPainted()
{
    for (const auto &load : { kv::loadDevicePictures, kv::loadMonitorPictures }) {
        // Two separate lists: one decodes everything up front, the other decodes only when
        // render() is called.
        TWSGraphicList ahead;
        TWSGraphicList whenPainted;
        QVERIFY(load(ahead));
        QVERIFY(load(whenPainted));
        ahead.decodeAhead();
        for (int index = 0; index < ahead.count(); ++index) {
            const std::optional<QImage> bitmap = ahead.render(index);
            QVERIFY(bitmap);
            QCOMPARE(*bitmap, whenPainted.render(index).value_or(QImage()));
        }
    }
}

void TestTWSLImage::entriesChangedAfterDecodingAheadShowTheirNewPictures()
{
    // Of the first picture's size, in other colours: only the bitmap can tell them apart.
    QImage red(32, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QByteArray redJpeg = testjpeg::encode(red, testjpeg::Kind::Baseline);
    // The JPEG bytes of entry 0, reused so the red picture has the same 32 x 16 size.
    const QByteArray blocksJpeg = m_blocks->Graphics().at(0).Picture;
    const auto isRed = [](const std::optional<QImage> &bitmap) {
        return bitmap && bitmap->size() == QSize(32, 16)
            && testjpeg::near(bitmap->pixel(5, 5), qRgb(255, 0, 0))
            && testjpeg::near(bitmap->pixel(30, 14), qRgb(255, 0, 0));
    };

    TWSGraphicList replaced;
    replaced.append({ QStringLiteral("blocks"), blocksJpeg });
    replaced.decodeAhead();
    // Replacing an entry after decoding ahead must drop its cached bitmap, or render() would still
    // return the blocks.
    replaced.setPicture(0, redJpeg);
    QVERIFY(isRed(replaced.render(0)));

    TWSGraphicList reset;
    reset.append({ QStringLiteral("blocks"), blocksJpeg });
    reset.decodeAhead();
    // setGraphics replaces the whole list, and its new entry must not show the bitmap decoded
    // before.
    reset.setGraphics({ { QStringLiteral("red"), redJpeg } });
    QVERIFY(isRed(reset.render(0)));

    // An entry appended after is decoded when painted; the earlier ones keep their bitmaps.
    TWSGraphicList appended;
    appended.append({ QStringLiteral("blocks"), blocksJpeg });
    appended.decodeAhead();
    appended.append({ QStringLiteral("red"), redJpeg });
    QCOMPARE(appended.render(0).value_or(QImage()), m_blocksBitmap);
    QVERIFY(isRed(appended.render(1)));
}

#include "twslimage_test.moc"
