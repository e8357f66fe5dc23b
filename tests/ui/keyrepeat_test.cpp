// Key releases held back to tell auto-repeat from a real release: dropped when a press of
// the same key with the same server time follows, otherwise let through in order and
// stamped with the time they arrived; and the key clock that gives that time.
#include "tests/common/keywindow.h"
#include "tests/common/settableclock.h"
#include "ui/keyrepeat/keyrepeat.h"
#include "ui/measuring/keyarrivalclock.h"

#include <QtTest>

#include <memory>
#include <thread>

using namespace kv;
using namespace kv::test;

namespace {

constexpr quint32 ScanCodeA = 38;
constexpr quint32 ScanCodeB = 56;

} // namespace

class KeyRepeatTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_keys = std::make_unique<KeyWindow>(m_clock);
        m_filter = std::make_unique<RepeatReleaseFilter>(&m_keys->keyClock);
        m_keys->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_keys->window));
    }
    void cleanup()
    {
        m_filter.reset();
        m_keys.reset();
    }

    void releaseAndPressWithOneServerTimeAreAutoRepeat()
    {
        key(QEvent::KeyPress, Qt::Key_A, 1000);
        // What the X server sends for every repeat of a held key, which Qt did not mark.
        key(QEvent::KeyRelease, Qt::Key_A, 1500);
        key(QEvent::KeyPress, Qt::Key_A, 1500);
        key(QEvent::KeyRelease, Qt::Key_A, 1533);
        key(QEvent::KeyPress, Qt::Key_A, 1533);
        QTest::qWait(static_cast<int>(4 * RepeatReleaseFilter::DefaultHold.count()));
        QCOMPARE(edges(), "D1 D1 D1");
        // The real release, after the hold.
        key(QEvent::KeyRelease, Qt::Key_A, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(edges(), "D1 D1 D1 U1", 5000);
        QTest::qWait(static_cast<int>(4 * RepeatReleaseFilter::DefaultHold.count()));
        QCOMPARE(edges(), "D1 D1 D1 U1");
    }

    void pressQueuedWhileTheWindowThreadStalledStillDropsTheRelease()
    {
        using namespace std::chrono_literals;
        constexpr auto hold = RepeatReleaseFilter::DefaultHold;
        key(QEvent::KeyPress, Qt::Key_A, 1000);
        key(QEvent::KeyRelease, Qt::Key_A, 1500);
        // The press came with the release, but the window thread is kept busy past the end
        // of the hold and finds the press waiting behind it.
        QTimer::singleShot(hold + 5ms, Qt::PreciseTimer, this,
                           [this] { key(QEvent::KeyPress, Qt::Key_A, 1500); });
        std::this_thread::sleep_for(3 * hold);
        QTest::qWait(static_cast<int>((4 * hold).count()));
        QCOMPARE(edges(), "D1 D1");
        // A real release still goes through after a stall.
        key(QEvent::KeyRelease, Qt::Key_A, 1600);
        std::this_thread::sleep_for(3 * hold);
        QTRY_COMPARE_WITH_TIMEOUT(edges(), "D1 D1 U1", 5000);
    }

    void releaseLetThroughLaterKeepsTheTimeItArrived()
    {
        m_clock.setMilliseconds(36'000'000);
        key(QEvent::KeyPress, Qt::Key_A, 1000);
        m_clock.setMilliseconds(36'001'500);
        key(QEvent::KeyRelease, Qt::Key_A, 2500);
        QCOMPARE(edges(), "D1"); // held back, waiting for a press
        m_clock.setMilliseconds(36'001'900);
        QTRY_COMPARE_WITH_TIMEOUT(edges(), "D1 U1", 5000);
        const RecordedEvent &up = observer().events.at(1);
        QCOMPARE(up.at, readingAt(36'001'500));
        QCOMPARE(up.source, EventSource::Keyboard);
        // Readings after it are the clock's own again.
        key(QEvent::KeyPress, Qt::Key_B, 3000);
        QCOMPARE(observer().events.at(2).at, readingAt(36'001'900));
    }

    void pressAtAnotherServerTimeLetsTheReleaseThroughFirst()
    {
        m_clock.setMilliseconds(36'000'000);
        key(QEvent::KeyPress, Qt::Key_A, 1000);
        m_clock.setMilliseconds(36'000'100);
        key(QEvent::KeyRelease, Qt::Key_A, 1100);
        m_clock.setMilliseconds(36'000'120);
        // Pressed again 20 ms later: a second press, not a repeat.
        key(QEvent::KeyPress, Qt::Key_A, 1120);
        QCOMPARE(edges(), "D1 U1 D1");
        QCOMPARE(observer().events.at(1).at, readingAt(36'000'100));
        QCOMPARE(observer().events.at(2).at, readingAt(36'000'120));
    }

    void otherKeyLetsTheReleaseThroughFirst()
    {
        m_clock.setMilliseconds(36'000'000);
        key(QEvent::KeyPress, Qt::Key_A, 1000);
        m_clock.setMilliseconds(36'000'100);
        key(QEvent::KeyRelease, Qt::Key_A, 1100);
        m_clock.setMilliseconds(36'000'110);
        // B pressed at the same server time as A's release is still another key.
        key(QEvent::KeyPress, Qt::Key_B, 1100);
        QCOMPARE(edges(), "D1 U1 D2");
        QCOMPARE(observer().events.at(1).at, readingAt(36'000'100));
        QCOMPARE(observer().events.at(2).at, readingAt(36'000'110));
    }

    // As the simulator's window uses it: repeats dropped all the same, and a real release
    // handled when it is let through.
    void withoutArrivalAReleaseIsHandledWhenLetThrough()
    {
        m_filter = std::make_unique<RepeatReleaseFilter>();
        m_clock.setMilliseconds(36'000'000);
        key(QEvent::KeyPress, Qt::Key_A, 1000);
        key(QEvent::KeyRelease, Qt::Key_A, 1500);
        key(QEvent::KeyPress, Qt::Key_A, 1500);
        m_clock.setMilliseconds(36'001'500);
        key(QEvent::KeyRelease, Qt::Key_A, 2500);
        QCOMPARE(edges(), "D1 D1"); // held back, waiting for a press
        m_clock.setMilliseconds(36'001'900);
        QTRY_COMPARE_WITH_TIMEOUT(edges(), "D1 D1 U1", 5000);
        QCOMPARE(observer().events.at(2).at, readingAt(36'001'900));
    }

    void releaseMarkedAsAutoRepeatByQtIsNotHeld()
    {
        key(QEvent::KeyPress, Qt::Key_A, 1000);
        key(QEvent::KeyRelease, Qt::Key_A, 1500, true);
        key(QEvent::KeyPress, Qt::Key_A, 1500, true);
        QCOMPARE(edges(), "D1 D1");
        key(QEvent::KeyRelease, Qt::Key_A, 1600);
        QTRY_COMPARE_WITH_TIMEOUT(edges(), "D1 D1 U1", 5000);
    }

    void withoutAnXServerNothingIsAskedAndNothingIsOn()
    {
        QVERIFY(QGuiApplication::platformName() != QLatin1String("xcb"));
        QVERIFY(!requestDetectableAutoRepeat());
        QVERIFY(!hasDetectableAutoRepeat());
    }

    void keyClockGivesTheArrivalOnceAndOnlyOnTheWindowThread()
    {
        SettableClock clock;
        clock.setMilliseconds(50'000'000);
        KeyArrivalClock keyClock(clock);
        QCOMPARE(keyClock.now(), readingAt(50'000'000));
        ClockReading elsewhere;
        ClockReading first;
        ClockReading second;
        ClockReading arrival;
        keyClock.withArrival(readingAt(49'999'960), [&] {
            // A controller report stamped meanwhile on its own thread.
            std::thread other([&] { elsewhere = keyClock.now(); });
            other.join();
            arrival = keyClock.arrivalNow();
            first = keyClock.now();
            second = keyClock.now();
        });
        QCOMPARE(elsewhere, readingAt(50'000'000));
        QCOMPARE(arrival, readingAt(50'000'000));
        QCOMPARE(first, readingAt(49'999'960));
        QCOMPARE(second, readingAt(50'000'000));
        // An arrival nobody read ends with its handling.
        keyClock.withArrival(readingAt(1), [] {});
        QCOMPARE(keyClock.now(), readingAt(50'000'000));
    }

private:
    const RecordingObserver &observer() const { return m_keys->observer; }
    QString edges() const { return QString::fromStdString(observer().edges()); }

    // A key event of A or B as the platform makes it, with its server time.
    static std::unique_ptr<QKeyEvent> keyEvent(QEvent::Type type, int code, quint64 serverTime,
                                               bool autoRepeat = false)
    {
        const bool isA = code == Qt::Key_A;
        auto event = std::make_unique<QKeyEvent>(
            type, code, Qt::NoModifier, isA ? ScanCodeA : ScanCodeB, 0, 0,
            isA ? QStringLiteral("a") : QStringLiteral("b"), autoRepeat);
        event->setTimestamp(serverTime);
        return event;
    }

    // Delivered as the platform delivers it: to the window.
    void key(QEvent::Type type, int code, quint64 serverTime, bool autoRepeat = false)
    {
        const auto event = keyEvent(type, code, serverTime, autoRepeat);
        QCoreApplication::sendEvent(m_keys->window.windowHandle(), event.get());
    }

    SettableClock m_clock;
    std::unique_ptr<KeyWindow> m_keys;
    std::unique_ptr<RepeatReleaseFilter> m_filter;
};

QTEST_MAIN(KeyRepeatTest)
#include "keyrepeat_test.moc"
