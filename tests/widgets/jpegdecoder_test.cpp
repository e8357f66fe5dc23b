// JPEG decoding: colour models, damaged and hostile data, and a fixed-seed fuzzing loop.
#include "assets/pictureresources.h"
#include "tests/widgets/testjpeg.h"
#include "widgets/jpegdecoder.h"
#include "widgets/jpegencoder.h"

#include <QFile>
#include <QTest>

#include <random>

using testjpeg::Kind;

// Each slot is one test run by QTEST_MAIN; a slot ending in _data fills a table of rows, and the
// slot of the same name runs once per row, reading that row's columns with QFETCH.
class TestJpegDecoder final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodesColourModels_data();
    void decodesColourModels();
    void refusesBadData_data();
    void refusesBadData();
    void encoderWritesBaselineJfif();
    void assetsHaveTheirSizes_data();
    void assetsHaveTheirSizes();
    void survivesFuzzing();
};

void TestJpegDecoder::decodesColourModels_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<bool>("grey");
    // Four columns and two rows of 8-pixel blocks make a 32 by 16 picture with eight blocks, one
    // for each colour of testjpeg::blockColours().
    const QImage blocks = testjpeg::blockPicture(4, 2, 8);
    QTest::newRow("baseline") << testjpeg::encode(blocks, Kind::Baseline) << false;
    QTest::newRow("progressive") << testjpeg::encode(blocks, Kind::Progressive) << false;
    QTest::newRow("grayscale") << testjpeg::encode(blocks, Kind::Grayscale) << true;
    // If the own encoder fails, value_or leaves an empty array, so this row fails at the size
    // check rather than on an empty optional.
    QTest::newRow("own encoder") << kv::encodeJpeg(blocks, 100).value_or(QByteArray()) << false;
}

void TestJpegDecoder::decodesColourModels()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(bool, grey);
    // The header alone must already give the size that the full decode produces.
    QCOMPARE(kv::readJpegSize(jpeg), std::optional<QSize>(QSize(32, 16)));
    const std::optional<QImage> image = kv::decodeJpeg(jpeg);
    QVERIFY(image);
    QCOMPARE(image->size(), QSize(32, 16));
    QCOMPARE(image->format(), QImage::Format_RGB32);
    const QList<QColor> colours = testjpeg::blockColours();
    // Sampling the centre of each block keeps the check away from block borders. For example,
    // block 5 is read at x = 1*8+4 = 12, y = 1*8+4 = 12.
    for (int block = 0; block < 8; ++block) {
        // A grey JPEG decodes to three equal channels. qGray weights red, green and blue 11:16:5
        // over 32, so red 255 expects (255*11)/32 = 87 in each channel.
        const QRgb want = grey
            ? qRgb(qGray(colours.at(block).rgb()), qGray(colours.at(block).rgb()),
                   qGray(colours.at(block).rgb()))
            : colours.at(block).rgb();
        const QRgb got = image->pixel((block % 4) * 8 + 4, (block / 4) * 8 + 4);
        QVERIFY2(testjpeg::near(got, want),
                 qPrintable(QStringLiteral("block %1: %2").arg(block).arg(got, 8, 16)));
        // RGB32 carries no transparency, so each decoded pixel must read as fully opaque.
        QCOMPARE(qAlpha(got), 255);
    }
}

void TestJpegDecoder::refusesBadData_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    // Some damage comes after the scan header; it leaves the size readable, yet decoding must
    // still fail.
    QTest::addColumn<bool>("headerReadable");
    const QByteArray good = testjpeg::encode(testjpeg::blockPicture(4, 2, 8), Kind::Baseline);
    const QByteArray progressive
        = testjpeg::encode(testjpeg::blockPicture(4, 2, 8), Kind::Progressive);

    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("start marker only") << good.left(2) << false;
    QTest::newRow("cut in the tables") << good.left(60) << false;
    // The SOS segment is two marker bytes plus a length of 6 + 2*3 = 12 bytes for three
    // components, so entropy-coded data begins 14 bytes after the marker.
    const qsizetype scanStart = good.indexOf("\xFF\xDA") + 14; // after a 3-component SOS
    // Stopping two bytes short of scanStart cuts off the end of the scan header, so even the size
    // must be refused.
    QTest::newRow("cut in the scan header") << good.left(scanStart - 2) << false;
    QTest::newRow("cut after the header") << good.left(scanStart) << true;
    QTest::newRow("cut in the scan") << good.left((scanStart + good.size()) / 2) << true;
    QTest::newRow("end marker missing") << good.left(good.size() - 2) << true;
    QTest::newRow("progressive cut") << progressive.left(progressive.size() * 2 / 3) << true;
    QByteArray noStart = good;
    noStart[0] = 'X';
    QTest::newRow("no start marker") << noStart << false;
    QByteArray badTable = good;
    const qsizetype dht = badTable.indexOf("\xFF\xC4");
    // After the DHT marker (2 bytes), its length (2) and the class/id byte (1), bytes 5 to 20 hold
    // the sixteen code counts. Setting each to 255 claims more codes than any Huffman table can
    // hold.
    for (qsizetype i = dht + 5; i < dht + 21; ++i)
        badTable[i] = static_cast<char>(0xFF);
    QTest::newRow("corrupt Huffman table") << badTable << false;
    QByteArray scrambled = good;
    const qsizetype scan = scrambled.indexOf("\xFF\xDA");
    // Every third byte of the scan, from 20 bytes past its marker up to the two end-marker bytes,
    // is overwritten. The headers stay intact, so the size is still readable.
    for (qsizetype i = scan + 20; i < scrambled.size() - 2; i += 3)
        scrambled[i] = static_cast<char>(0xFF);
    QTest::newRow("scrambled scan data") << scrambled << true;
    QTest::newRow("not a JPEG") << QByteArray("\x89PNG\r\n\x1a\n plainly something else", 30)
                                << false;
    // withFrameSize rewrites only the frame header, so these rows test the size limits applied
    // when the header is read.
    QTest::newRow("zero width") << testjpeg::withFrameSize(good, 0, 16) << false;
    QTest::newRow("side too long") << testjpeg::withFrameSize(good, 16385, 16) << false;
    QTest::newRow("too many pixels") << testjpeg::withFrameSize(good, 10000, 10000) << false;
    QTest::newRow("largest side") << testjpeg::withFrameSize(good, 65535, 65535) << false;
    QTest::newRow("CMYK") << testjpeg::encode(testjpeg::blockPicture(4, 2, 8), Kind::Cmyk) << false;
}

void TestJpegDecoder::refusesBadData()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(bool, headerReadable);
    QCOMPARE(kv::readJpegSize(jpeg).has_value(), headerReadable);
    // Every row must fail to decode, whatever readJpegSize reported.
    QVERIFY(!kv::decodeJpeg(jpeg));
}

void TestJpegDecoder::encoderWritesBaselineJfif()
{
    const std::optional<QByteArray> jpeg = kv::encodeJpeg(testjpeg::blockPicture(3, 3, 5), 90);
    QVERIFY(jpeg);
    // The file must begin with the start-of-image marker, directly followed by an APP0 segment.
    QVERIFY(jpeg->startsWith("\xFF\xD8\xFF\xE0"));
    // SOI (2 bytes), the APP0 marker (2) and the segment length (2) make 6 bytes, so the
    // identifier and its terminating zero come next.
    QCOMPARE(jpeg->mid(6, 5), QByteArray("JFIF\0", 5));
    QVERIFY(jpeg->contains("\xFF\xC0")); // sequential frame
    QVERIFY(!jpeg->contains("\xFF\xC2")); // no progressive frame
    // 3 by 3 blocks of 5 pixels make 15 by 15, which is not a multiple of 8, so the encoder has to
    // handle partly filled blocks.
    QCOMPARE(kv::readJpegSize(*jpeg), std::optional<QSize>(QSize(15, 15)));
    // A null image must yield no data at all.
    QVERIFY(!kv::encodeJpeg(QImage()));
}

void TestJpegDecoder::assetsHaveTheirSizes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    // The i-th size belongs to the i-th device path. This list must follow the order of
    // devicePicturePaths() and hold at least as many entries.
    const QList<QSize> devices
        = { QSize(287, 142), QSize(204, 160), QSize(174, 169), QSize(174, 174), QSize(420, 646) };
    const QStringList devicePaths = kv::devicePicturePaths();
    for (qsizetype i = 0; i < devicePaths.size(); ++i)
        QTest::newRow(qPrintable(devicePaths.at(i))) << devicePaths.at(i) << devices.at(i);
    for (const QString &path : kv::monitorPicturePaths())
        QTest::newRow(qPrintable(path)) << path << QSize(276, 300);
}

void TestJpegDecoder::assetsHaveTheirSizes()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray jpeg = file.readAll();
    QVERIFY(jpeg.contains("JFIF"));
    // Every asset must be baseline, not progressive.
    QVERIFY(!jpeg.contains("\xFF\xC2"));
    const std::optional<QImage> image = kv::decodeJpeg(jpeg);
    QVERIFY(image);
    QCOMPARE(image->size(), size);
    // White backgrounds: the corners are white.
    QVERIFY(testjpeg::near(image->pixel(0, 0), qRgb(255, 255, 255), 8));
}

void TestJpegDecoder::survivesFuzzing()
{
    QList<QByteArray> assets;
    for (const QString &path : kv::devicePicturePaths() + kv::monitorPicturePaths()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        assets.append(file.readAll());
    }
    // A progressive picture is added so that cuts and bit flips also reach the progressive
    // decoding path.
    assets.append(testjpeg::encode(testjpeg::blockPicture(4, 4, 8), Kind::Progressive));

    // A fixed seed makes all 4500 inputs identical on every run, so any failure can be reproduced.
    std::mt19937 random(330);
    // Returns a uniform value in 0 .. n-1.
    const auto below = [&random](qsizetype n) {
        return static_cast<qsizetype>(std::uniform_int_distribution<qsizetype>(0, n - 1)(random));
    };
    int decoded = 0;
    for (int iteration = 0; iteration < 4500; ++iteration) {
        QByteArray data;
        // The three kinds of input take turns: iteration 0 is random, 1 is a cut, 2 is flipped,
        // and 3 is random again.
        switch (iteration % 3) {
        case 0: { // random bytes, half of them behind a start marker
            data.resize(below(600));
            for (char &byte : data)
                byte = static_cast<char>(below(256));
            // Case 0 runs on iterations 0, 3, 6, 9 and so on. Only the even ones (0, 6, 12, ...)
            // get the marker, so half the random inputs pass a reader's first check.
            if (iteration % 2 == 0)
                data.prepend("\xFF\xD8\xFF", 3);
            break;
        }
        case 1: { // a real picture cut anywhere
            const QByteArray &asset = assets.at(below(assets.size()));
            // below(size) returns at most size - 1, so the cut always drops at least the last
            // byte.
            data = asset.left(below(asset.size()));
            break;
        }
        default: { // a real picture with a few bytes changed
            data = assets.at(below(assets.size()));
            const qsizetype flips = 1 + below(6);
            for (qsizetype i = 0; i < flips; ++i) {
                // Mostly in the headers, where damage changes sizes and tables.
                const qsizetype at
                    = below(2) == 0 ? below(qMin<qsizetype>(data.size(), 700)) : below(data.size());
                // XOR with a single power of two flips exactly one bit of the chosen byte.
                data[at] = static_cast<char>(data.at(at) ^ (1 << below(8)));
            }
        }
        }
        // Both readers run on every input. A refusal is always acceptable; consistency is checked
        // only when a decode succeeds.
        const std::optional<QSize> size = kv::readJpegSize(data);
        const std::optional<QImage> image = kv::decodeJpeg(data);
        if (image) {
            ++decoded;
            QVERIFY(size);
            // A decoded picture must have exactly the size the header reader reported, and no side
            // may exceed the limit.
            QCOMPARE(image->size(), *size);
            QVERIFY(image->width() <= kv::MaxJpegSide && image->height() <= kv::MaxJpegSide);
        }
    }
    // Flips in the scan data alone leave a decodable picture now and then.
    QVERIFY(decoded < 4500);
}

QTEST_MAIN(TestJpegDecoder)
#include "jpegdecoder_test.moc"
