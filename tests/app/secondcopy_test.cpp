// A second copy of the program: where its main window goes beside the first's, the endpoint
// between copies (asking, answering, a file left by a copy that crashed, another file in the
// way), and the main window's title and endpoint following the link's status.
#include "app/copyendpoint.h"
#include "app/programwindows.h"
#include "app/secondcopy.h"
#include "device/controllerbinding.h"
#include "tests/app/scratchworkingdirectory.h"
#include "tests/common/settableclock.h"
#include "ui/placement/placement.h"

#include <QSignalSpy>
#include <QtTest>

#include <fstream>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kv;

namespace {

// A socket file with nobody listening, as a copy that crashed leaves it.
bool leaveStaleSocket(const std::string &path)
{
    // Binding creates the socket file; closing without listening or unlinking leaves it with no
    // listener. Returns false if the socket or the bind fails, so the test stops there.
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // snprintf truncates a path longer than sun_path instead of overrunning it.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool bound = bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

bool isSocket(const std::string &path)
{
    struct stat info
    { };
    // lstat does not follow a symlink, so only a socket file itself counts; a missing path gives
    // false.
    return lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

} // namespace

class SecondCopyTest : public QObject
{
    Q_OBJECT

private slots:
    // A fresh scratch directory per test, so socket files and settings from one test never reach
    // the next.
    void init() { m_scratch = std::make_unique<kv::test::ScratchWorkingDirectory>(); }
    void cleanup()
    {
        // The windows go first, while their directory and endpoint file still exist; destroying
        // the scratch object then restores the previous working directory.
        m_windows.reset();
        m_scratch.reset();
    }

    // Each row gives the first copy's frame, the new window's size, the screen's available area
    // and the expected top-left. Wide screen: 980 + 980 = 1960 ≤ 2560, so (980, 0). Tall screen:
    // 1960 > 1280, but 536 + 536 = 1072 ≤ 1100, so (0, 536). Left: 1200 − 980 = 220. Above: 600 −
    // 536 = 64.
    void frameBesideCoversAsLittleAsTheScreenAllows_data()
    {
        QTest::addColumn<QRect>("other");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("expected");
        const QSize main(980, 536);
        QTest::newRow("right of it on a wide screen")
            << QRect(0, 0, 980, 536) << main << QRect(0, 0, 2560, 1440) << QPoint(980, 0);
        QTest::newRow("below it on a tall screen")
            << QRect(0, 0, 980, 536) << main << QRect(0, 0, 1280, 1100) << QPoint(0, 536);
        QTest::newRow("left of it")
            << QRect(1200, 100, 980, 536) << main << QRect(0, 0, 2200, 700) << QPoint(220, 100);
        QTest::newRow("above it") << QRect(0, 600, 980, 536) << main << QRect(0, 0, 1280, 1200)
                                  << QPoint(0, 64);
        // 1280 x 1024 holds no two side by side: the least covered is a strip at its foot.
        QTest::newRow("no room: below, moved onto the screen")
            << QRect(0, 0, 980, 536) << main << QRect(0, 0, 1280, 1024) << QPoint(0, 488);
        // Even with no room, the new window keeps the first's x of 150 and takes the lowest y that
        // fits, 1024 − 536 = 488.
        QTest::newRow("no room, first in the middle")
            << QRect(150, 244, 980, 536) << main << QRect(0, 0, 1280, 1024) << QPoint(150, 488);
        // The screen ends at 1920 + 1920 = 3840, so the right-hand frame is pulled back to 3840 −
        // 980 = 2860. That overlaps 40 columns (40 × 536 = 21440), less than the 24 rows (24 × 980
        // = 23520) that placing it below would overlap.
        QTest::newRow("a panel at the top of a second screen")
            << QRect(1920, 32, 980, 536) << main << QRect(1920, 32, 1920, 1048) << QPoint(2860, 32);
    }
    void frameBesideCoversAsLittleAsTheScreenAllows()
    {
        QFETCH(QRect, other);
        QFETCH(QSize, size);
        QFETCH(QRect, available);
        QFETCH(QPoint, expected);
        const QPoint placed = frameBeside(other, size, available);
        QCOMPARE(placed, expected);
        // Whatever the row, the result lies wholly inside the available area and never on the
        // first's own top-left.
        QVERIFY(available.contains(QRect(placed, size)));
        QVERIFY(placed != other.topLeft());
    }

    void endpointRaisesAndAnswersWithTheFrame()
    {
        // The endpoint's path is the controller socket's path plus ".raise".
        const std::string path = CopyEndpoint::pathFor(socketPath());
        QCOMPARE(path, socketPath() + ".raise");
        CopyEndpoint first([] { return QRect(10, 20, 980, 536); });
        // listen returns an error message on failure and nothing on success.
        QVERIFY(!first.listen(path));
        QVERIFY(isSocket(path));
        struct stat info
        { };
        QVERIFY(lstat(path.c_str(), &info) == 0);
        // Mode 0600: only the owner may connect.
        QCOMPARE(info.st_mode & 0777, 0600u);

        CopyEndpoint second([] { return QRect(); });
        QSignalSpy raised(&first, &CopyEndpoint::raiseRequested);
        QSignalSpy answered(&second, &CopyEndpoint::answered);
        // The answered signal carries whether a copy answered and the frame it sent.
        second.askToRaise(path);
        QTRY_COMPARE(answered.count(), 1);
        QCOMPARE(raised.count(), 1);
        QCOMPARE(answered[0][0].toBool(), true);
        QCOMPARE(answered[0][1].toRect(), QRect(10, 20, 980, 536));

        // Closing removes the socket file, so a later ask gets false and raises nobody.
        first.close();
        QVERIFY2(!isSocket(path), "removed when the copy ends");
        second.askToRaise(path);
        QTRY_COMPARE(answered.count(), 2);
        QCOMPARE(answered[1][0].toBool(), false);
        QCOMPARE(raised.count(), 1);
    }

    // Only the holder of the controller socket serves: a socket file found there is left by
    // a copy that crashed and is replaced; a file of another kind is left alone.
    void endpointReplacesALeftSocketButNoOtherFile()
    {
        const std::string path = CopyEndpoint::pathFor(socketPath());
        // The leftover file makes the first ask fail, since nobody accepts on it.
        QVERIFY(leaveStaleSocket(path));
        CopyEndpoint copy([] { return QRect(1, 2, 3, 4); });
        CopyEndpoint asking([] { return QRect(); });
        QSignalSpy answered(&asking, &CopyEndpoint::answered);
        asking.askToRaise(path);
        QTRY_COMPARE(answered.count(), 1);
        QVERIFY2(!answered[0][0].toBool(), "nobody listens on the file left");
        // listen replaces the leftover socket file and succeeds.
        QVERIFY(!copy.listen(path));
        asking.askToRaise(path);
        QTRY_COMPARE(answered.count(), 2);
        QCOMPARE(answered[1][1].toRect(), QRect(1, 2, 3, 4));
        copy.close();

        // A regular file at the path is refused with a message; it is neither removed nor
        // overwritten, as the read-back shows.
        std::ofstream(path) << "not a socket";
        const auto refused = copy.listen(path);
        QVERIFY(refused);
        QVERIFY2(refused->find("is not a socket") != std::string::npos, refused->c_str());
        QVERIFY(!copy.isListening());
        std::ifstream kept(path);
        std::string text;
        std::getline(kept, text);
        QCOMPARE(text, std::string("not a socket"));
    }

    // Only "frame" followed by exactly four integers, with an optional final newline, is read. A
    // zero width, a missing or an extra number, or another word all compare equal to QRect().
    void answersAreReadStrictly_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QRect>("frame");
        QTest::newRow("frame") << "frame 10 -20 980 536\n" << QRect(10, -20, 980, 536);
        QTest::newRow("without line break") << "frame 0 0 400 300" << QRect(0, 0, 400, 300);
        QTest::newRow("empty size") << "frame 0 0 0 300\n" << QRect();
        QTest::newRow("three numbers") << "frame 1 2 3\n" << QRect();
        QTest::newRow("more after") << "frame 1 2 3 4 5\n" << QRect();
        QTest::newRow("other word") << "place 1 2 3 4\n" << QRect();
    }
    void answersAreReadStrictly()
    {
        QFETCH(QString, answer);
        QFETCH(QRect, frame);
        // value_or maps a rejected answer to QRect(), so both cases compare against one column.
        QCOMPARE(parseFrameAnswer(answer.toStdString()).value_or(QRect()), frame);
    }

    // The program waits for the controller while a first copy has it: titled as waiting,
    // beside the first's frame, which was asked to come to the front; when it has the socket,
    // the normal title again, and it serves the endpoint itself.
    void mainWindowFollowsWhoHasTheController()
    {
        const std::string place = socketPath();
        CopyEndpoint first([] { return QRect(0, 0, 980, 536); });
        QVERIFY(!first.listen(CopyEndpoint::pathFor(place)));
        QSignalSpy raised(&first, &CopyEndpoint::raiseRequested);

        m_windows = std::make_unique<ProgramWindows>(m_clock, m_scratch->filePath("journal"));
        TMainForm &main = m_windows->MainForm;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // The windows must have made a controller binding for the status to be fed through.
        ControllerBinding *binding = ControllerBinding::active();
        QVERIFY(binding);
        LinkStatus status;
        status.place = place;
        status.setState(LinkStatus::State::TakenByAnotherCopy, "trying again every second");
        // The status is emitted by hand, so no controller is needed.
        emit binding->linkStatusChanged(status);
        QCOMPARE(
            main.windowTitle(),
            QStringLiteral("KV330 Vivido Vizid 1.1 (waiting: another copy has the controller)"));
        QTRY_COMPARE(raised.count(), 1);
        const QRect available = main.screen()->availableGeometry();
        // Computed with the real screen's available area and the window's own outer size. The
        // check after it guards that this screen actually moves the window off (0, 0).
        const QPoint expected = frameBeside(QRect(0, 0, 980, 536),
                                            main.placement()->outerGeometry().size(), available);
        QTRY_COMPARE(main.placement()->outerGeometry().topLeft(), expected);
        QVERIFY(expected != QPoint(0, 0));
        // The same status again must not send a second raise request.
        emit binding->linkStatusChanged(status); // said again: asked once
        QTest::qWait(50);
        QCOMPARE(raised.count(), 1);

        first.close(); // the first copy ends; this one takes the socket over
        status.setState(LinkStatus::State::Listening, {});
        // Once listening, the window drops the waiting suffix and serves the endpoint next to the
        // socket itself.
        emit binding->linkStatusChanged(status);
        QCOMPARE(main.windowTitle(), QStringLiteral("KV330 Vivido Vizid 1.1"));
        QVERIFY(m_windows->Copies.endpoint().isListening());
        CopyEndpoint third([] { return QRect(); });
        QSignalSpy answered(&third, &CopyEndpoint::answered);
        third.askToRaise(CopyEndpoint::pathFor(place));
        QTRY_COMPARE(answered.count(), 1);
        QCOMPARE(answered[0][0].toBool(), true);
        // The answer carries this window's outer frame.
        QCOMPARE(answered[0][1].toRect(), main.placement()->outerGeometry());

        m_windows.reset();
        QVERIFY2(!isSocket(CopyEndpoint::pathFor(place)), "removed with the windows");
    }

private:
    // Valid only between init and cleanup, while the scratch directory exists.
    std::string socketPath() const { return m_scratch->filePath("copies.sock").toStdString(); }

    kv::test::SettableClock m_clock;
    std::unique_ptr<kv::test::ScratchWorkingDirectory> m_scratch;
    std::unique_ptr<ProgramWindows> m_windows;
};

QTEST_MAIN(SecondCopyTest)
#include "secondcopy_test.moc"
