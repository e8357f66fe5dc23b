// The program's windows on a real X display with auto-repeat on while the machine is busy
// (run under tests/common/busyxdisplay.sh, keys pressed through the X test extension):
// every hold of A gives many key-downs and one key-up at the release, with the windows'
// release filter alone, and with the X server's detectable auto-repeat alone.
#include "app/programwindows.h"
#include "core/wallclock.h"
#include "tests/app/scratchworkingdirectory.h"
#include "tests/common/realkeys.h"
#include "tests/common/recordingobserver.h"
#include "ui/keyrepeat/keyrepeat.h"

#include <QtTest>

#include <memory>

using namespace kv;
using namespace kv::test;

namespace {

constexpr int Holds = 2;
constexpr int HoldMilliseconds = 1500;

} // namespace

class HeldKeysTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QFAIL("needs an X display: run under tests/common/busyxdisplay.sh");
    }
    void init() { m_scratch = std::make_unique<ScratchWorkingDirectory>(); }
    void cleanup()
    {
        m_windows.reset();
        m_scratch.reset();
    }

    // First: once asked, the server keeps detectable auto-repeat for this process.
    void releaseFilterAloneGivesOneReleasePerHold()
    {
        start();
        if (QTest::currentTestFailed())
            return;
        // Not asked: the windows drop the releases themselves.
        QVERIFY(m_windows->RepeatReleases);
        holdA(m_observer);
    }

    void detectableAutoRepeatAloneGivesOneReleasePerHold()
    {
        // As the program sets itself up at start.
        QVERIFY(requestDetectableAutoRepeat());
        start();
        if (QTest::currentTestFailed())
            return;
        // The server agreed, so nothing is held back.
        QVERIFY(!m_windows->RepeatReleases);
        holdA(m_observer);
    }

private:
    void start()
    {
        m_observer = RecordingObserver {};
        m_windows = std::make_unique<ProgramWindows>(m_clock, m_scratch->filePath("journal"));
        m_windows->Observers.add(m_observer);
        m_windows->MainForm.show();
        m_windows->MainForm.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_windows->MainForm, 10000));
    }

    static int countOf(const RecordingObserver &observer, EventKind kind)
    {
        int n = 0;
        for (const auto &event : observer.events)
            n += event.input == 1 && event.kind == kind ? 1 : 0;
        return n;
    }

    // Holds A down and lets it go, twice, and checks what the core recorded.
    static void holdA(const RecordingObserver &observer)
    {
        for (int hold = 1; hold <= Holds; ++hold) {
            xdotool({ QStringLiteral("keydown"), QStringLiteral("a") });
            runEventLoop(HoldMilliseconds);
            xdotool({ QStringLiteral("keyup"), QStringLiteral("a") });
            if (QTest::currentTestFailed())
                return;
            for (int waited = 0; countOf(observer, EventKind::Up) < hold && waited < 10000;
                 waited += 50)
                runEventLoop(50);
            // Time for any further release to arrive.
            runEventLoop(1000);
            const QString edges = QString::fromStdString(observer.edges());
            QVERIFY2(countOf(observer, EventKind::Up) == hold, qPrintable(edges));
            QVERIFY2(edges.endsWith(QStringLiteral("U1")), qPrintable(edges));
        }
        // The holds did repeat: without auto-repeat there would be nothing to tell apart.
        const QString edges = QString::fromStdString(observer.edges());
        QVERIFY2(countOf(observer, EventKind::Down) >= 5 * Holds, qPrintable(edges));
    }

    SystemWallClock m_clock;
    std::unique_ptr<ScratchWorkingDirectory> m_scratch;
    RecordingObserver m_observer;
    std::unique_ptr<ProgramWindows> m_windows;
};

QTEST_MAIN(HeldKeysTest)
#include "heldkeys_test.moc"
