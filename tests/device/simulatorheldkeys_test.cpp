// The simulator's window on a real X display with auto-repeat on while the machine is busy
// (run under tests/common/busyxdisplay.sh, keys pressed through the X test extension):
// every hold of key 2 sends input 2 held once and let go once, with the window's release
// filter alone, and with the X server's detectable auto-repeat alone.
#include "tests/common/realkeys.h"
#include "tests/common/scratchdirectory.h"
#include "tests/common/serverharness.h"
#include "tools/simulator/reportclient.h"
#include "tools/simulator/simwindow.h"
#include "ui/keyrepeat/keyrepeat.h"

#include <QKeyEvent>
#include <QtTest>

#include <memory>
#include <optional>

using kv::Report;
using kv::test::runEventLoop;
using kv::test::xdotool;

namespace {

constexpr int Holds = 2;
constexpr int HoldMilliseconds = 2500;

// Counts the presses of key 2 that reach the application, repeats included.
class PressCounter final : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && qobject_cast<QWindow *>(watched)
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_2)
            ++presses;
        return false;
    }
};

} // namespace

class SimulatorHeldKeysTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QFAIL("needs an X display: run under tests/common/busyxdisplay.sh");
    }

    // First: once asked, the server keeps detectable auto-repeat for this process.
    void releaseFilterAloneSendsOneReleasePerHold()
    {
        start();
        if (QTest::currentTestFailed())
            return;
        // Not asked: the window drops the releases itself.
        QVERIFY(m_window->dropsRepeatReleases());
        holdKey2();
    }

    void detectableAutoRepeatAloneSendsOneReleasePerHold()
    {
        // As the simulator sets itself up at start.
        QVERIFY(kv::requestDetectableAutoRepeat());
        start();
        if (QTest::currentTestFailed())
            return;
        // The server agreed, so nothing is held back.
        QVERIFY(!m_window->dropsRepeatReleases());
        holdKey2();
    }

    void cleanup()
    {
        m_window.reset();
        m_counter.reset();
        m_client.reset();
        m_harness.reset();
    }

private:
    void start()
    {
        m_harness = std::make_unique<kv::test::ServerHarness>();
        QVERIFY(!m_harness->server.start(m_dir.file("sim.sock")));
        m_client = std::make_unique<kv::ReportClient>();
        m_window = std::make_unique<kv::SimWindow>(
            [this] { return m_client->connectTo(m_dir.file("sim.sock")); },
            [this](const Report &report, std::string &error) {
                const bool sent = m_client->send(report);
                error = m_client->lastError();
                return sent;
            },
            QStringLiteral("test"));
        m_counter = std::make_unique<PressCounter>();
        qApp->installEventFilter(m_counter.get());
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get(), 10000));
    }

    // Holds key 2 down and lets it go, twice, and checks what the listener got.
    void holdKey2()
    {
        std::vector<Report> expected;
        for (int hold = 1; hold <= Holds; ++hold) {
            xdotool({ QStringLiteral("keydown"), QStringLiteral("2") });
            runEventLoop(HoldMilliseconds);
            xdotool({ QStringLiteral("keyup"), QStringLiteral("2") });
            if (QTest::currentTestFailed())
                return;
            expected.push_back({ 0, 1 });
            expected.push_back({ 0, 0 });
            for (int waited = 0;
                 m_harness->recorder.reports().size() < expected.size() && waited < 10000;
                 waited += 50)
                runEventLoop(50);
            // Time for any further report to arrive.
            runEventLoop(1000);
            QCOMPARE(m_harness->recorder.reports(), expected);
        }
        // The key did repeat: without auto-repeat there would be nothing to tell apart.
        QVERIFY2(m_counter->presses >= 5 * Holds, qPrintable(QString::number(m_counter->presses)));
    }

    const kv::test::ScratchDirectory m_dir = kv::test::ScratchDirectory::forSockets();
    std::unique_ptr<kv::test::ServerHarness> m_harness;
    std::unique_ptr<kv::ReportClient> m_client;
    std::unique_ptr<PressCounter> m_counter;
    std::unique_ptr<kv::SimWindow> m_window;
};

QTEST_MAIN(SimulatorHeldKeysTest)
#include "simulatorheldkeys_test.moc"
