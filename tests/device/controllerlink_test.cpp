// The controller link end to end: reports sent to the library's socket reach the timing
// core on the window thread, in order, stamped when they were sent, or when they arrived
// where the library cannot say (one from before the timed callback: this test also runs
// against such a library); starting states keep their place among the reports and record
// nothing; the library's status and messages reach the window thread.
#include "core/textformats.h"
#include "device/controllerbinding.h"
#include "kv330/kv330api.h"
#include "tests/common/librarycallbacks.h"
#include "tests/common/qtcorerig.h"
#include "tests/common/realtimestamps.h"
#include "tests/common/reportmessages.h"
#include "tests/common/scratchdirectory.h"
#include "tools/simulator/reportclient.h"

#include <dlfcn.h>

#include <QProcess>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

using namespace kv;

using ::EventKind;
using kv::test::QtCoreRig;

namespace {

struct Step
{
    int atMs; // the clock when the report arrives
    kv::Report report;
    int eventsAfter; // events recorded once the report is handled
};

// Whether the library the test runs against hands over the sources' stamps.
bool libraryOffersStamps() { return dlsym(RTLD_DEFAULT, "KV130_RegisterTimedCallback") != nullptr; }

// The system clock, noting the real-time moment of every reading: a source's stamp, or the
// moment of a reading taken now. One chosen reading can hold the thread that reads (the
// library's) until a moment the test gives.
class NotingClock final : public kv::WallClock
{
public:
    kv::ClockReading now() override
    {
        ++m_nowReadings;
        return note(kv::systemRealTime());
    }
    kv::ClockReading readingOf(const timespec &realTime) override { return note(realTime); }

    // The reading with this number (from 1) waits for release() and then until its moment.
    void hold(std::size_t reading)
    {
        const std::lock_guard lock(m_mutex);
        m_held = reading;
    }
    void release(const timespec &until)
    {
        const std::lock_guard lock(m_mutex);
        m_until = until;
        m_changed.notify_all();
    }
    bool waitForReadings(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return m_readAt.size() >= count; });
    }
    std::vector<timespec> readAt()
    {
        const std::lock_guard lock(m_mutex);
        return m_readAt;
    }
    int nowReadings() const { return m_nowReadings.load(); }

private:
    kv::ClockReading note(const timespec &realTime)
    {
        std::unique_lock lock(m_mutex);
        m_readAt.push_back(realTime);
        m_changed.notify_all();
        if (m_readAt.size() == m_held) {
            m_changed.wait(lock, [&] { return m_until.has_value(); });
            const timespec until = *m_until;
            lock.unlock();
            while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &until, nullptr) == EINTR) { }
        }
        return kv::clockReadingAt(realTime);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<timespec> m_readAt;
    std::size_t m_held = 0;
    std::optional<timespec> m_until;
    std::atomic<int> m_nowReadings { 0 };
};

// Hands every record on to another observer, and says it falls behind while told to.
class LaggingObserver final : public kv::TimingObserver
{
public:
    explicit LaggingObserver(kv::TimingObserver &next)
        : m_next(next)
    {
    }
    void eventRecorded(const kv::RecordedEvent &event) override { m_next.eventRecorded(event); }
    void differentialEvaluated(const kv::EvaluatedDifferential &differential) override
    {
        m_next.differentialEvaluated(differential);
    }
    bool fallingBehind() const override { return behind; }

    bool behind = false;

private:
    kv::TimingObserver &m_next;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<Step>)

class ControllerLinkTest final : public QObject
{
    Q_OBJECT

private:
    const kv::test::ScratchDirectory m_dir = kv::test::ScratchDirectory::forSockets();
    std::string m_socket;

    // Connects a client to the library's socket, which the first prepare started.
    std::unique_ptr<kv::ReportClient> connectClient()
    {
        auto client = std::make_unique<kv::ReportClient>();
        const auto error = client->connectTo(m_socket);
        if (error)
            qWarning("%s", error->c_str());
        return client;
    }

private slots:
    void initTestCase()
    {
        m_socket = m_dir.file("kv330.sock");
        qputenv("KV330_SOCKET", QByteArray::fromStdString(m_socket));
        // Run against the library the build meant: this one or the older one.
        const QByteArray functions = qgetenv("KV330_TEST_LIBRARY_FUNCTIONS");
        if (!functions.isEmpty())
            QCOMPARE(libraryOffersStamps(), functions == "4");
    }

    void deviceEventCallbackReadsInput2FirstAndInput1Third_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("third");
        QTest::addColumn<bool>("input1Down");
        QTest::addColumn<bool>("input2Down");
        QTest::newRow("input 1 only") << 0 << 0 << 1 << true << false;
        QTest::newRow("input 2 only") << 1 << 0 << 0 << false << true;
        QTest::newRow("both, second ignored") << 1 << 77 << 1 << true << true;
        QTest::newRow("2 and -1 are inactive") << 2 << 1 << -1 << false << false;
        QTest::newRow("second alone does nothing") << 0 << 1 << 0 << false << false;
    }
    void deviceEventCallbackReadsInput2FirstAndInput1Third()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, third);
        QFETCH(bool, input1Down);
        QFETCH(bool, input2Down);
        QtCoreRig rig;
        kv::ControllerBinding binding(rig.core, rig.clock);
        binding.prepareLibrary();
        DeviceEventCallback(first, second, third, kv::test::readingAt(5000));
        QCOMPARE(rig.core.edgeFlags().InputDown[1], input1Down);
        QCOMPARE(rig.core.edgeFlags().InputDown[2], input2Down);
        for (const kv::RecordedEvent &event : rig.observer.events)
            QCOMPARE(event.at, kv::test::readingAt(5000));
    }

    void relayTakeoverEndToEnd_data()
    {
        QTest::addColumn<std::vector<Step>>("steps");
        QTest::addColumn<QString>("expectedEdges");
        QTest::newRow("block left while pad held") << std::vector<Step> {
            { 10'000, { 0, 1 }, 1 }, { 50'000, { 1, 1 }, 2 }, { 50'300, { 1, 0 }, 3 }
        } << QStringLiteral("D2 D1 U2");
        QTest::newRow("pad released first") << std::vector<Step> { { 10'000, { 0, 1 }, 1 },
                                                                   { 50'000, { 1, 1 }, 2 },
                                                                   { 50'200, { 0, 1 }, 3 },
                                                                   { 50'300, { 0, 0 }, 4 } }
                                            << QStringLiteral("D2 D1 U1 U2");
    }
    void chatteringInputAtAThousandReportsASecondStaysInOrder()
    {
        // Two touchpads with a bouncing contact: "1 0", "1 1", "0 0", "0 0", one report a
        // millisecond for two seconds, while each differential's readout is painted with
        // the window's messages running. Every report's stamp is its number in ms.
        constexpr int reports = 2000;
        constexpr int firstMs = 36'000'000;
        static constexpr int pattern[4][2] = { { 1, 0 }, { 1, 1 }, { 0, 0 }, { 0, 0 } };
        QtCoreRig rig;
        rig.setTypes(InputKind::Touchpad, InputKind::Touchpad);
        // The same reports handled one after another, none arriving during a paint.
        kv::test::CoreRig expected;
        expected.setTypes(InputKind::Touchpad, InputKind::Touchpad);
        for (int i = 0; i < reports; ++i)
            expected.core.TrackInputEdges(pattern[i % 4][0] == 1, pattern[i % 4][1] == 1,
                                          kv::test::readingAt(firstMs + i));
        kv::ControllerBinding binding(rig.core, rig.clock);
        binding.prepareLibrary();
        // Joined on every way out, a failed check included.
        std::jthread library([&rig] {
            auto due = std::chrono::steady_clock::now();
            for (int i = 0; i < reports; ++i) {
                std::this_thread::sleep_until(due += std::chrono::milliseconds(1));
                rig.clock.setMilliseconds(firstMs + i);
                kv::deviceReportArrived(pattern[i % 4][1], 0, pattern[i % 4][0]);
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(rig.observer.events.size() >= expected.observer.events.size(),
                                 20'000);
        library.join();
        QCoreApplication::processEvents();

        QCOMPARE(rig.observer.edges(), expected.observer.edges());
        for (std::size_t i = 0; i < expected.observer.events.size(); ++i)
            QCOMPARE(rig.observer.events[i].clockTime, expected.observer.events[i].clockTime);
        QCOMPARE(rig.observer.differentials.size(), expected.observer.differentials.size());
        for (std::size_t i = 0; i < expected.observer.differentials.size(); ++i)
            QCOMPARE(rig.observer.differentials[i].d, expected.observer.differentials[i].d);
        QCOMPARE(rig.grid1.rowCount(), expected.grid1.rowCount());
        QCOMPARE(rig.grid2.rowCount(), expected.grid2.rowCount());
    }
    void relayTakeoverEndToEnd()
    {
        QFETCH(std::vector<Step>, steps);
        QFETCH(QString, expectedEdges);
        QtCoreRig rig;
        rig.setTypes(InputKind::Touchpad, InputKind::StartingBlock);
        kv::ControllerBinding binding(rig.core, rig.clock);
        binding.prepareLibrary();
        const auto client = connectClient();
        QVERIFY(client->isConnected());

        for (const Step &step : steps) {
            rig.clock.setMilliseconds(step.atMs);
            QVERIFY(client->send(step.report));
            QTRY_COMPARE(rig.observer.events.size(), std::size_t(step.eventsAfter));
        }
        QCOMPARE(QString::fromStdString(rig.observer.edges()), expectedEdges);
        QVERIFY(rig.readout.isReadoutVisible());
        QCOMPARE(rig.readout.caption(), std::string("0.30"));
        QVERIFY(rig.readout.verdict() == kv::Verdict::Acceptable);
        // The 300 ms between the two edges.
        QCOMPARE(rig.stats.cells()[4], std::string("0.3"));
        // Input 2's grid: the block pressed at 10 s, released at 50.3 s.
        QCOMPARE(rig.grid2.rowCount(), std::size_t(3));
        QCOMPARE(rig.grid2.row(1), (kv::test::MemoryGrid::Row { "00:00:10.000", "1", "" }));
        QCOMPARE(rig.grid2.row(2), (kv::test::MemoryGrid::Row { "00:00:50.300", "", "1" }));
        QCOMPARE(rig.grid1.row(1), (kv::test::MemoryGrid::Row { "00:00:50.000", "1", "" }));
        for (const double slot : rig.core.timeSlots().DownBurstStart)
            QCOMPARE(slot, 0.0);
    }

    // The example script, replayed at real timing by the simulator program.
    void simulatorReplaysTheRelayTakeoverExample()
    {
        kv::SystemWallClock clock;
        QtCoreRig rig(clock);
        rig.setTypes(InputKind::Touchpad, InputKind::StartingBlock);
        kv::ControllerBinding binding(rig.core, clock);
        binding.prepareLibrary();

        QProcess simulator;
        simulator.start(QStringLiteral(KV_SIMULATOR_PATH),
                        { QStringLiteral("--socket"), QString::fromStdString(m_socket),
                          QStringLiteral("script"), QStringLiteral(KV_RELAY_EXAMPLE_PATH) });
        QVERIFY(simulator.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(rig.observer.events.size(), std::size_t(4), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(simulator.state(), QProcess::NotRunning, 15000);
        QCOMPARE(simulator.exitStatus(), QProcess::NormalExit);
        QCOMPARE(simulator.exitCode(), 0);
        QCOMPARE(rig.observer.edges(), std::string("D2 D1 U2 U1"));
        QCOMPARE(rig.observer.differentials.size(), std::size_t(1));
        // Real timing on a shared machine: the simulator may wake a little late.
        const double d = rig.observer.differentials[0].d;
        QVERIFY2(std::abs(d - 0.30) < 0.03, qPrintable(QString::number(d)));
        QCOMPARE(rig.readout.caption(), kv::formatHundredths(kv::wholeMilliseconds(d), {}));
        QVERIFY(rig.readout.verdict() == kv::Verdict::Acceptable);
    }

    void floodArrivesCompleteAndInOrderWhileWindowThreadIsBusy()
    {
        constexpr int Reports = 100'000;
        QtCoreRig rig;
        rig.grid1.stallEvery(2000, std::chrono::milliseconds(15)); // about one per 700 events
        kv::ControllerBinding binding(rig.core, rig.clock);
        binding.prepareLibrary();
        rig.observer.events.reserve(Reports);

        std::thread flooder([this] {
            const auto client = connectClient();
            for (int i = 0; i < Reports; ++i) {
                if (!client->send({ i % 2 == 0 ? 1 : 0, 0 }))
                    return;
            }
        });
        // The window thread is stalled while the reports pile up.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        QTRY_COMPARE_WITH_TIMEOUT(rig.observer.events.size(), std::size_t(Reports), 120000);
        flooder.join();
        // Alternating reports give alternating events only if none was lost or reordered.
        for (int i = 0; i < Reports; ++i) {
            const kv::RecordedEvent &event = rig.observer.events[static_cast<std::size_t>(i)];
            if (event.input != 1 || event.kind != (i % 2 == 0 ? EventKind::Down : EventKind::Up))
                QFAIL(qPrintable(QStringLiteral("event %1 out of order").arg(i)));
        }
        QTest::qWait(50);
        QCOMPARE(rig.observer.events.size(), std::size_t(Reports));
    }

    // A journal that cannot keep up with a flood holds the reports back in the ring, and the
    // source waits for room, instead of its queue growing until it drops records; once it
    // has caught up, every report arrives, in order.
    void anObserverFallingBehindHoldsTheReportsBack()
    {
        constexpr int Reports = 10'000; // more than the hand-off holds: the source must wait
        QtCoreRig rig;
        LaggingObserver lagging(rig.observer);
        kv::TimingOutputs outputs = rig.core.outputs();
        outputs.observer = &lagging;
        rig.core.setOutputs(outputs);
        kv::ControllerBinding binding(rig.core, rig.clock);
        binding.prepareLibrary();
        lagging.behind = true;

        std::atomic<int> sent { 0 };
        std::thread flooder([this, &sent] {
            const auto client = connectClient();
            for (int i = 0; i < Reports; ++i) {
                if (!client->send({ i % 2 == 0 ? 1 : 0, 0 }))
                    return;
                ++sent;
            }
        });
        QTest::qWait(500);
        QCOMPARE(rig.observer.events.size(), std::size_t(0));
        QVERIFY(sent.load() < Reports);

        lagging.behind = false;
        QTRY_COMPARE_WITH_TIMEOUT(rig.observer.events.size(), std::size_t(Reports), 60000);
        flooder.join();
        QCOMPARE(sent.load(), Reports);
        for (int i = 0; i < Reports; ++i) {
            const kv::RecordedEvent &event = rig.observer.events[static_cast<std::size_t>(i)];
            if (event.input != 1 || event.kind != (i % 2 == 0 ? EventKind::Down : EventKind::Up))
                QFAIL(qPrintable(QStringLiteral("event %1 out of order").arg(i)));
        }
    }

    // The program ends right after a client saw every report read: the ones still in the
    // hand-off reach the core before the binding closes it; later ones are counted.
    void reportsReadBeforeTheEndReachTheCoreAndLaterOnesAreCounted()
    {
        constexpr int Reports = 4096; // as many as the hand-off holds: the source never waits
        QtCoreRig rig;
        kv::ControllerBinding binding(rig.core, rig.clock);
        binding.prepareLibrary();
        const auto client = connectClient();
        for (int i = 0; i < Reports; ++i)
            QVERIFY(client->send({ i % 2 == 0 ? 1 : 0, 0 }));
        QVERIFY2(client->finish(), client->lastError().c_str());
        QCOMPARE(rig.observer.events.size(), std::size_t(0)); // the loop never ran

        QVERIFY(binding.deliverRemainingAndClose(std::chrono::seconds(10)));
        QCOMPARE(rig.observer.events.size(), std::size_t(Reports));
        for (int i = 0; i < Reports; ++i) {
            const kv::RecordedEvent &event = rig.observer.events[static_cast<std::size_t>(i)];
            if (event.input != 1 || event.kind != (i % 2 == 0 ? EventKind::Down : EventKind::Up))
                QFAIL(qPrintable(QStringLiteral("event %1 out of order").arg(i)));
        }
        QCOMPARE(binding.reportsNotDelivered(), std::uint64_t(0));

        const auto late = connectClient();
        QVERIFY(late->send({ 1, 0 }));
        QVERIFY(late->send({ 0, 0 }));
        QVERIFY2(late->finish(), late->lastError().c_str());
        QCoreApplication::processEvents();
        QCOMPARE(rig.observer.events.size(), std::size_t(Reports));
        QCOMPARE(binding.reportsNotDelivered(), std::uint64_t(2));
    }

    void stampsAreTakenOnTheLibrarysThreadWhileWindowThreadStalls()
    {
        NotingClock clock;
        QtCoreRig rig(clock);
        rig.setTypes(InputKind::Touchpad, InputKind::StartingBlock);
        kv::ControllerBinding binding(rig.core, clock);
        binding.prepareLibrary();

        // Stalls of 5 to 100 ms, back to back, on the window thread.
        std::mt19937 random(330);
        QTimer staller;
        QObject::connect(&staller, &QTimer::timeout, &staller, [&random] {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution(5, 100)(random)));
        });
        staller.start(1);

        constexpr int Measurements = 6;
        std::vector<double> spacings; // true spacing of touch and block release, seconds
        std::thread sender([this, &spacings] {
            using namespace std::chrono;
            const auto client = connectClient();
            const auto start = steady_clock::now();
            for (int m = 0; m < Measurements; ++m) {
                // Block pressed, pad touched, block left 250 ms after the touch.
                const auto base = start + milliseconds(600 * m);
                std::this_thread::sleep_until(base);
                client->send({ 0, 1 });
                std::this_thread::sleep_until(base + milliseconds(100));
                const auto touch = steady_clock::now();
                client->send({ 1, 1 });
                std::this_thread::sleep_until(base + milliseconds(350));
                const auto leave = steady_clock::now();
                client->send({ 1, 0 });
                std::this_thread::sleep_until(base + milliseconds(450));
                client->send({ 0, 0 });
                spacings.push_back(duration<double>(leave - touch).count());
            }
        });
        QTRY_COMPARE_WITH_TIMEOUT(rig.observer.differentials.size(), std::size_t(Measurements),
                                  30000);
        sender.join();
        staller.stop();
        QTRY_COMPARE(clock.readAt().size(), std::size_t(4 * Measurements)); // one per report
        const std::vector<timespec> readAt = clock.readAt();
        for (int m = 0; m < Measurements; ++m) {
            const double d = rig.observer.differentials[static_cast<std::size_t>(m)].d;
            const auto index = static_cast<std::size_t>(4 * m);
            const double stamped = kv::test::secondsBetween(readAt[index + 1], readAt[index + 2]);
            const double spacing = spacings[static_cast<std::size_t>(m)];
            const QString what
                = QStringLiteral("measurement %1: d %2 s, stamps %3 s apart, sent %4 s apart")
                      .arg(m)
                      .arg(d, 0, 'f', 4)
                      .arg(stamped, 0, 'f', 4)
                      .arg(spacing, 0, 'f', 4);
            // The differential is the time between the two stamps (of sending, or of arrival
            // from an older library), to the clock's whole milliseconds, however long the
            // window thread stalled meanwhile.
            QVERIFY2(std::abs(d - stamped) < 0.0011, qPrintable(what));
            // Arrival follows sending within a few milliseconds even on a loaded machine
            // under the sanitizers; stamping when handled would be off by the stalls (up
            // to 100 ms).
            QVERIFY2(std::abs(d - spacing) < 0.015, qPrintable(what));
        }
    }

    // The library's thread held up after reading one report: the next one keeps the time
    // it was sent. From an older library it is read on arrival, late by the hold.
    void stampsAreTheSendingTimesWhenTheLibrarysThreadIsHeldUp()
    {
        constexpr double Hold = 0.200;
        NotingClock clock;
        QtCoreRig rig(clock);
        kv::ControllerBinding binding(rig.core, clock);
        binding.prepareLibrary();
        const auto client = connectClient();
        QVERIFY(client->isConnected());

        clock.hold(1); // the block pressed: its reading holds the library's thread
        QVERIFY(client->send({ 0, 1 }));
        QVERIFY(clock.waitForReadings(1));
        const timespec before = kv::systemRealTime();
        QVERIFY(client->send({ 1, 1 })); // the pad touched meanwhile
        timespec until = before;
        until.tv_nsec += static_cast<long>(Hold * 1e9);
        until.tv_sec += until.tv_nsec / 1'000'000'000;
        until.tv_nsec %= 1'000'000'000;
        clock.release(until);
        QTRY_COMPARE(rig.observer.events.size(), std::size_t(2));
        QVERIFY(client->send({ 1, 0 })); // the block left: after it, no reading is pending
        QTRY_COMPARE(rig.observer.events.size(), std::size_t(3));

        const std::vector<timespec> readAt = clock.readAt();
        QCOMPARE(readAt.size(), std::size_t(3)); // each report read once, never twice
        const double error = kv::test::secondsBetween(before, readAt[1]);
        const QString what = QStringLiteral("stamp %1 s after sending").arg(error, 0, 'f', 4);
        if (libraryOffersStamps()) {
            QCOMPARE(clock.nowReadings(), 0);
            QVERIFY2(error >= 0.0 && error < 0.050, qPrintable(what));
        } else {
            QCOMPARE(clock.nowReadings(), 3);
            QVERIFY2(error >= Hold, qPrintable(what));
        }
        const kv::ClockReading touch = kv::clockReadingAt(readAt[1]);
        QCOMPARE(rig.observer.events[1].at, touch);
    }

    // A serial port that reads both lines active when it is opened: no 0.00, and each
    // release later records its Up. The states pass through the same ring as the reports.
    void startingStatesKeepTheirPlaceAndRecordNothing()
    {
        QtCoreRig rig;
        rig.setTypes(InputKind::Touchpad, InputKind::Touchpad);
        kv::ControllerBinding binding(rig.core, rig.clock);
        std::vector<std::pair<bool, bool>> applied;
        QObject::connect(&binding, &kv::ControllerBinding::startingStatesApplied, &binding,
                         [&](bool input1, bool input2) {
                             applied.emplace_back(input1, input2);
                             // Said once the core has them.
                             QCOMPARE(rig.core.edgeFlags().InputDown[1], input1);
                             QCOMPARE(rig.core.edgeFlags().InputDown[2], input2);
                         });
        binding.prepareLibrary();
        rig.clock.setMilliseconds(20'000);
        kv::deviceStartingState(1, 0, 1, nullptr); // both held at opening
        QTRY_COMPARE(applied.size(), std::size_t(1));
        QCOMPARE(applied[0], std::make_pair(true, true));
        QVERIFY(rig.observer.events.empty());
        QVERIFY(rig.observer.differentials.empty());
        QVERIFY(!rig.readout.isReadoutVisible());

        // Input 1 let go (input 2 still held), then input 2; then the device is reopened
        // between a press and its next report: the press before and the one after are
        // each a Down, and no Up is made up for the reopening.
        rig.clock.setMilliseconds(20'400);
        kv::deviceReportArrived(1, 0, 0);
        rig.clock.setMilliseconds(20'600);
        kv::deviceReportArrived(0, 0, 0);
        rig.clock.setMilliseconds(21'000);
        kv::deviceReportArrived(0, 0, 1);
        kv::deviceStartingState(0, 0, 0, nullptr);
        rig.clock.setMilliseconds(22'000);
        kv::deviceReportArrived(0, 0, 1);
        QTRY_COMPARE(applied.size(), std::size_t(2));
        QTRY_COMPARE(rig.observer.edges(), std::string("U1 U2 D1 D1"));
        QCOMPARE(applied[1], std::make_pair(false, false));
        QCOMPARE(rig.observer.events[0].clockTime, 20.4);
        QCOMPARE(rig.observer.events[1].clockTime, 20.6);
        QVERIFY(rig.observer.differentials.empty());
    }

    // A starting state that reaches the window thread while a key's differential is
    // painted waits for the paint, and is then applied before it is said to be.
    void startingStateDuringAKeysPaintWaitsForIt()
    {
        QtCoreRig rig;
        rig.setTypes(InputKind::Touchpad, InputKind::Touchpad);
        kv::ControllerBinding binding(rig.core, rig.clock);
        std::vector<bool> input1AtSaying;
        QObject::connect(
            &binding, &kv::ControllerBinding::startingStatesApplied, &binding,
            [&](bool, bool) { input1AtSaying.push_back(rig.core.edgeFlags().InputDown[1]); });
        binding.prepareLibrary();
        rig.clock.setMilliseconds(30'000);
        kv::deviceReportArrived(0, 0, 1); // input 1 pressed
        QTRY_COMPARE(rig.observer.edges(), std::string("D1"));
        kv::deviceStartingState(0, 0, 0, nullptr); // reopened with nothing held
        rig.clock.setMilliseconds(30'500);
        rig.core.SimulateKeyDown(66); // B: a differential whose paint lets messages run
        QCOMPARE(rig.observer.differentials.size(), std::size_t(1));
        QTRY_COMPARE(input1AtSaying.size(), std::size_t(1));
        QCOMPARE(input1AtSaying[0], false);
        QCOMPARE(rig.observer.edges(), std::string("D1 D2"));
    }

    void statusAndMessagesOfTheLibraryReachTheWindowThread()
    {
        QtCoreRig rig;
        kv::ControllerBinding binding(rig.core, rig.clock);
        std::vector<kv::LinkStatus> statuses;
        std::vector<std::pair<int, QString>> messages;
        QObject::connect(&binding, &kv::ControllerBinding::linkStatusChanged, &binding,
                         [&](const kv::LinkStatus &status) { statuses.push_back(status); });
        QObject::connect(
            &binding, &kv::ControllerBinding::libraryMessage, &binding,
            [&](int level, const QString &message) { messages.emplace_back(level, message); });
        binding.prepareLibrary();
        const auto client = connectClient();
        QVERIFY(client->sendMessage("not a report\n"));
        QTRY_VERIFY(!messages.empty()
                    && messages.back().second.startsWith(QStringLiteral("ignored report line")));
        QCOMPARE(messages.back().first, 2);
        if (!libraryOffersStamps()) {
            // The older library has no status: said once, at once.
            QCOMPARE(statuses.size(), std::size_t(1));
            QCOMPARE(statuses[0].state, kv::LinkStatus::State::NoStatus);
            return;
        }
        // An earlier case's client may have left holding an input: known again from a report.
        QVERIFY(client->send({ 0, 0 }));
        QTRY_VERIFY(!statuses.empty() && statuses.back().clients == 1
                    && statuses.back().inputKnown == (std::array<bool, 2> { true, true }));
        const kv::LinkStatus &listening = statuses.back();
        QCOMPARE(listening.state, kv::LinkStatus::State::Listening);
        QCOMPARE(listening.source, kv::LinkStatus::Source::Socket);
        QCOMPARE(listening.place, m_socket);
        QCOMPARE(listening.inputKnown, (std::array<bool, 2> { true, true }));
    }

    void reportsForADestroyedBindingAreDropped()
    {
        auto rig = std::make_unique<QtCoreRig>();
        auto binding = std::make_unique<kv::ControllerBinding>(rig->core, rig->clock);
        binding->prepareLibrary();
        const auto client = connectClient();
        // Input 2 pressed and released, over and over.
        std::string burst;
        for (int i = 0; i < 2000; ++i)
            burst += (i % 2 == 0) ? "0 1\n" : "0 0\n";
        QVERIFY(kv::test::sendLines(*client, burst));
        QTRY_VERIFY(!rig->observer.events.empty());
        binding.reset(); // reports still queued for it die with it
        rig.reset();
        QCOMPARE(kv::ControllerBinding::active(), nullptr);

        // With no binding the library's reports go nowhere. It logs the bad line at the end
        // once it has handed over everything before it.
        KV130_RegisterLoggerCallback(&kv::test::library::recordLog);
        QVERIFY(kv::test::sendLines(*client, burst + "end of burst\n"));
        QVERIFY(kv::test::library::waitForLog(2, "ignored"));

        // A new binding gets the reports from now on, and nothing of either burst.
        QtCoreRig fresh;
        kv::ControllerBinding next(fresh.core, fresh.clock);
        next.prepareLibrary();
        QVERIFY(client->send({ 1, 0 }));
        QVERIFY(client->send({ 0, 0 }));
        QTRY_VERIFY(fresh.observer.edges().ends_with("D1 U1"));
        QCOMPARE(fresh.observer.edges(), std::string("D1 U1"));
    }

    // The simulator client that holds input 2 goes away: input 2 is unknown, and no release
    // is recorded for it, neither then nor when the next client reports it released.
    void aClientLeavingWhileHoldingAnInputRecordsNoRelease()
    {
        if (!libraryOffersStamps())
            QSKIP("a library from before the status tells nothing of the inputs");
        QtCoreRig rig;
        rig.setTypes(InputKind::Touchpad, InputKind::Touchpad);
        kv::ControllerBinding binding(rig.core, rig.clock);
        std::vector<kv::LinkStatus> statuses;
        std::vector<std::pair<bool, bool>> applied;
        QObject::connect(&binding, &kv::ControllerBinding::linkStatusChanged, &binding,
                         [&](const kv::LinkStatus &status) { statuses.push_back(status); });
        QObject::connect(&binding, &kv::ControllerBinding::startingStatesApplied, &binding,
                         [&](bool input1, bool input2) { applied.emplace_back(input1, input2); });
        binding.prepareLibrary();
        {
            const auto holder = connectClient();
            QVERIFY(holder->send({ 0, 0 }));
            QVERIFY(holder->send({ 0, 1 }));
            QTRY_COMPARE(rig.observer.edges(), std::string("D2"));
            applied.clear();
            QVERIFY(holder->finish());
        }
        QTRY_VERIFY(!statuses.empty() && !statuses.back().inputKnown[1]);
        QCOMPARE(statuses.back().state, kv::LinkStatus::State::Listening);
        QCOMPARE(statuses.back().inputKnown[0], true);
        QVERIFY(rig.core.edgeFlags().InputDown[2]); // as last seen; the lamp says unknown

        const auto next = connectClient();
        QVERIFY(next->send({ 1, 0 })); // input 1 pressed; input 2 is seen released
        QVERIFY(next->send({ 0, 0 }));
        QTRY_COMPARE(rig.observer.edges(), std::string("D2 D1 U1"));
        QCOMPARE(applied, (std::vector<std::pair<bool, bool>> { { false, false } }));
        QTRY_VERIFY(statuses.back().inputKnown == (std::array<bool, 2> { true, true }));
        QCOMPARE(statuses.back().detail, std::string());
    }
};

QTEST_GUILESS_MAIN(ControllerLinkTest)
#include "controllerlink_test.moc"
