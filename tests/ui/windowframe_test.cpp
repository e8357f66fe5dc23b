// Window frames: which stored places are brought back onto a screen, where a centred frame
// goes, and the exact placement of a frame whose margins the window manager tells late.
#include "ui/placement/windowframe.h"

#include <QtTest>

using namespace kv;

namespace {

// The second screen sits right of the primary, starting at x 1280, and is taller (1080 against
// 1024).
const QRect Primary(0, 0, 1280, 1024);
const QRect Second(1280, 0, 1920, 1080);

// Each ScreenArea lists a screen's geometry, then its usable area. The two are equal here. The
// panel row in the test data gives a smaller second area.
QList<ScreenArea> oneScreen() { return { { Primary, Primary } }; }
QList<ScreenArea> twoScreens() { return { { Primary, Primary }, { Second, Second } }; }

// What the window manager puts around the client areas in these tests.
const QMargins Decorated(1, 20, 1, 5);

// A target of fixed outer bounds, as the readout's remembered geometry is.
FrameTarget bounds(const QRect &outer)
{
    // Ignores the margins and the client size, so the outer rectangle is the same whatever frame
    // the window manager adds.
    return [outer](const QMargins &, const QSize &) { return outer; };
}

} // namespace

class WindowFrameTest : public QObject
{
    Q_OBJECT

private slots:
    void reachableFrame_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<int>("titleBar");
        QTest::addColumn<QList<ScreenArea>>("screens");
        QTest::addColumn<QRect>("expected");
        const QRect readout(0, 0, 400, 300);
        // Once a frame needs moving, it is pulled fully onto the nearest screen: 1280 - 400 = 880
        // and 1024 - 300 = 724.
        QTest::newRow("far off the screen")
            << readout.translated(5000, 5000) << 20 << oneScreen() << QRect(880, 724, 400, 300);
        QTest::newRow("negative, title bar partly on the screen")
            << readout.translated(-200, -10) << 20 << oneScreen() << readout.translated(-200, -10);
        // With the title bar wholly above the screen the frame is moved fully inside, so x goes
        // from -200 to 0 as well.
        QTest::newRow("negative, title bar above the screen")
            << readout.translated(-200, -25) << 20 << oneScreen() << readout;
        QTest::newRow("left of the screen by its whole width")
            << readout.translated(-400, 100) << 20 << oneScreen() << readout.translated(0, 100);
        // Column 1279 is the screen's last, so one pixel of title bar is enough. At 1280 no pixel
        // is left and the frame moves to 880.
        QTest::newRow("one pixel of the title bar on the screen")
            << readout.translated(1279, 100) << 20 << oneScreen() << readout.translated(1279, 100);
        QTest::newRow("left edge at the screen's width")
            << readout.translated(1280, 100) << 20 << oneScreen() << readout.translated(880, 100);
        // Rows 1004 to 1023 hold the title bar, so its last row is still on the screen. At 1024 it
        // is not, and the frame moves to 724.
        QTest::newRow("title bar's last row on the screen")
            << readout.translated(100, 1004) << 20 << oneScreen() << readout.translated(100, 1004);
        QTest::newRow("top edge at the screen's height")
            << readout.translated(100, 1024) << 20 << oneScreen() << readout.translated(100, 724);
        QTest::newRow("on the second monitor")
            << readout.translated(1500, 200) << 20 << twoScreens() << readout.translated(1500, 200);
        QTest::newRow("remembered on a monitor now unplugged")
            << readout.translated(1500, 200) << 20 << oneScreen() << readout.translated(880, 200);
        // The taller second screen gives 1080 - 300 = 780.
        QTest::newRow("below the taller second monitor")
            << readout.translated(2000, 1100) << 20 << twoScreens()
            << readout.translated(2000, 780);
        QTest::newRow("below the first monitor, nearer to it than to the second")
            << readout.translated(100, 1050) << 20 << twoScreens() << readout.translated(100, 724);
        // Only the usable area counts, so the title bar moves below the panel to y 30.
        QTest::newRow("title bar under a panel")
            << readout.translated(100, 0) << 20
            << QList<ScreenArea> { { Primary, QRect(0, 30, 1280, 994) } }
            << readout.translated(100, 30);
        // With a title bar height of 0, the frame's top row itself must be on the screen.
        QTest::newRow("not framed yet: the top row counts")
            << readout.translated(100, -1) << 0 << oneScreen() << readout.translated(100, 0);
        // At a scale factor of 2 the 1280 x 1024 screen is 640 x 512 logical pixels, smaller
        // than the main window's frame.
        const QList<ScreenArea> scaled { { QRect(0, 0, 640, 512), QRect(0, 0, 640, 512) } };
        const QRect mainWindow(0, 0, 980, 511);
        // The frame is 511 pixels tall on a 512 pixel screen, so it ends at the bottom edge at y
        // 1. Wider than the screen, it is kept at the left edge.
        QTest::newRow("scaled: larger than the screen, below it")
            << mainWindow.translated(0, 600) << 10 << scaled << mainWindow.translated(0, 1);
        QTest::newRow("scaled: larger than the screen, right of it")
            << mainWindow.translated(700, 0) << 10 << scaled << mainWindow;
        QTest::newRow("scaled: larger than the screen, title bar partly on it")
            << mainWindow.translated(-100, -5) << 10 << scaled << mainWindow.translated(-100, -5);
        // With no screens, the frame is returned unchanged.
        QTest::newRow("no screens") << readout.translated(5000, 5000) << 20 << QList<ScreenArea> {}
                                    << readout.translated(5000, 5000);
    }
    void reachableFrame()
    {
        QFETCH(QRect, frame);
        QFETCH(int, titleBar);
        QFETCH(QList<ScreenArea>, screens);
        QFETCH(QRect, expected);
        QCOMPARE(kv::reachableFrame(frame, titleBar, screens), expected);
    }

    void centredFrame_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("centre");
        QTest::addColumn<QRect>("expected");
        // Placed so that QRect::center() is the given point: (441 + 840) / 2 = 640 and (363 + 662)
        // / 2 = 512.
        QTest::newRow("room around")
            << QSize(400, 300) << QPoint(640, 512) << QRect(441, 363, 400, 300);
        // The log window over a main window at the top of the screen.
        QTest::newRow("above the screen")
            << QSize(790, 829) << QPoint(490, 265) << QRect(96, 0, 790, 829);
        QTest::newRow("right of the screen")
            << QSize(400, 300) << QPoint(1200, 512) << QRect(880, 363, 400, 300);
        // Too large for the screen, it is kept at the screen's top left.
        QTest::newRow("larger than the screen")
            << QSize(1400, 1100) << QPoint(640, 512) << QRect(0, 0, 1400, 1100);
    }
    void centredFrame()
    {
        QFETCH(QSize, size);
        QFETCH(QPoint, centre);
        QFETCH(QRect, expected);
        QCOMPARE(kv::centredFrame(size, centre, Primary), expected);
    }

    void withoutWindowManagerTheClientIsTheFrame()
    {
        FramePlacement placement;
        const QRect outer(600, 500, 400, 300);
        // With no margins, the client equals the outer bounds, but placement is not exact until
        // framed confirms the size.
        QCOMPARE(placement.request(bounds(outer), QMargins(), QSize(403, 266)), outer);
        QVERIFY(!placement.isExact());
        QCOMPARE(placement.framed(QMargins(), outer.size()), outer);
        QVERIFY(placement.isExact());
    }

    void framedBeforeTheTargetPlacesAtOnce()
    {
        FramePlacement placement;
        // With no target yet, framed has nothing to place.
        QCOMPARE(placement.framed(Decorated, QSize(403, 266)), std::nullopt);
        const QRect outer(600, 500, 400, 300);
        // The margins are already known, so the first request is exact.
        QCOMPARE(placement.request(bounds(outer), Decorated, QSize(403, 266)),
                 outer.marginsRemoved(Decorated));
        QVERIFY(placement.isExact());
    }

    void framedAfterTheTargetIsPlacedAgainExactly()
    {
        // The window manager frames the window only after the target was set: what the
        // platform reports before then (here the margins of a frame not yet there) is no guide.
        FramePlacement placement;
        const QRect outer(600, 500, 400, 300);
        // These margins are passed to request and discarded once framed reports the real ones.
        placement.request(bounds(outer), QMargins(401, 265, 1, 0), QSize(403, 266));
        QVERIFY(!placement.isExact());
        QCOMPARE(placement.framed(Decorated, QSize(400, 300)), outer.marginsRemoved(Decorated));
        QVERIFY(placement.isExact());
        // After framing, margins returns the framed ones and not the fallback.
        QCOMPARE(placement.margins(Decorated), Decorated);
    }

    void shownAgainTheLastMarginsStandIn()
    {
        FramePlacement placement;
        placement.framed(Decorated, QSize(400, 300));
        placement.hidden();
        QVERIFY(!placement.isFramed());
        // Hidden, yet the last margins are still returned, and request uses them in place of the
        // empty ones passed in.
        QCOMPARE(placement.margins(QMargins()), Decorated);
        const QRect outer(10, 20, 500, 400);
        QCOMPARE(placement.request(bounds(outer), QMargins(), QSize(398, 275)),
                 outer.marginsRemoved(Decorated));
        // Still not exact until the frame is confirmed.
        QVERIFY(!placement.isExact());
        QCOMPARE(placement.framed(Decorated, outer.marginsRemoved(Decorated).size()),
                 outer.marginsRemoved(Decorated));
        QVERIFY(placement.isExact());
    }

    void hidingDropsTheTarget()
    {
        FramePlacement placement;
        placement.request(bounds(QRect(10, 20, 500, 400)), QMargins(), QSize(403, 266));
        placement.hidden();
        // Hiding clears the target, so a later frame is not moved.
        QCOMPARE(placement.framed(Decorated, QSize(403, 266)), std::nullopt);
        QVERIFY(!placement.isExact());
    }

    void positionTargetKeepsTheClientSize()
    {
        // The main window: fixed size, placed by its frame's top left corner.
        FramePlacement placement;
        const QPoint corner(100, 100);
        const FrameTarget at = [corner](const QMargins &margins, const QSize &client) {
            return QRect(corner, client.grownBy(margins));
        };
        const QSize client(978, 510);
        QCOMPARE(placement.request(at, QMargins(), client), QRect(corner, client));
        // Margins shift the client by their left and top: (101, 120) = (100 + 1, 100 + 20). The
        // client size stays 978 by 510.
        QCOMPARE(placement.framed(QMargins(1, 20, 1, 1), client), QRect(QPoint(101, 120), client));
    }

    void marginsChangedSoonAfterAreCorrected()
    {
        FramePlacement placement;
        placement.framed(Decorated, QSize(403, 266));
        const QRect outer(600, 500, 400, 300);
        const QRect client = placement.request(bounds(outer), Decorated, QSize(403, 266));
        // The window manager confirms, then decorates the window anew around it.
        QCOMPARE(placement.reported(client, Decorated), std::nullopt);
        const QMargins thicker(4, 30, 4, 8);
        QCOMPARE(placement.reported(client, thicker), outer.marginsRemoved(thicker));
        QVERIFY(placement.isExact());
    }

    void maximisedIsLeftAlone()
    {
        // The client and the margins change together: someone else's doing.
        FramePlacement placement;
        placement.framed(Decorated, QSize(403, 266));
        const QRect outer(600, 500, 400, 300);
        placement.request(bounds(outer), Decorated, QSize(403, 266));
        // When the client moves and resizes along with new margins, placement takes it as a change
        // made elsewhere and returns no correction.
        QCOMPARE(placement.reported(QRect(0, 20, 1280, 1004), QMargins(0, 20, 0, 0)), std::nullopt);
        QCOMPARE(placement.reported(QRect(0, 20, 1280, 1004), QMargins(0, 21, 0, 0)), std::nullopt);
    }

    void windowMovedBySomeoneElseIsLeftAlone()
    {
        FramePlacement placement;
        placement.framed(Decorated, QSize(403, 266));
        const QRect outer(600, 500, 400, 300);
        const QRect client = placement.request(bounds(outer), Decorated, QSize(403, 266));
        // A moved client is never corrected, even when the margins change as well.
        QCOMPARE(placement.reported(client.translated(-50, 40), Decorated), std::nullopt);
        QCOMPARE(placement.reported(client.translated(-50, 40), QMargins(4, 30, 4, 8)),
                 std::nullopt);
    }

    void marginsThatKeepChangingAreCorrectedAFewTimes()
    {
        FramePlacement placement;
        placement.framed(Decorated, QSize(403, 266));
        const QRect outer(600, 500, 400, 300);
        QRect client = placement.request(bounds(outer), Decorated, QSize(403, 266));
        int corrections = 0;
        // Offers at most 19 margin changes. The count must stop at the cap, so corrections are
        // limited.
        for (int top = 21; top < 40; ++top) {
            const auto correction = placement.reported(client, QMargins(1, top, 1, 5));
            if (!correction)
                break;
            client = *correction;
            ++corrections;
        }
        QCOMPARE(corrections, FramePlacement::MaximumCorrections);
    }
};

QTEST_MAIN(WindowFrameTest)
#include "windowframe_test.moc"
