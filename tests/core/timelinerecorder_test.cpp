// The exchange recorder: what one measurement holds, when a collection ends, the cap on a
// held key, and the measurement a real timing core produces.
#include "core/timelinerecorder.h"
#include "core/timingcore.h"
#include "tests/common/timelinefixture.h"

#include <QtTest>

using namespace kv;

using namespace kv::test;
using kv::ExchangeMeasurement;
using kv::ExchangeRecorder;
namespace Kind = InputKind;

namespace {

// Collects each event's clockTime in order into a QList, so QCOMPARE can check a lane against a
// literal list.
QList<double> timesOf(const std::vector<kv::RecordedEvent> &events)
{
    QList<double> times;
    for (const auto &e : events)
        times << e.clockTime;
    return times;
}

} // namespace

class TimelineRecorderTest : public QObject
{
    Q_OBJECT

private slots:
    void shownDifferentialFreezesAndEndsTheMeasurement()
    {
        ExchangeRecorder recorder;
        QVERIFY(!recorder.lastMeasurement());
        feedTakeover(recorder);

        // Lane 0 stays empty because inputs are numbered 1 and 2. d is firstTime minus secondTime,
        // here the block's Up at 50.3 minus the pad's Down at 50.0.
        const ExchangeMeasurement &m = *recorder.lastMeasurement();
        QCOMPARE(timesOf(m.events[1]), QList<double>({ 50.0 }));
        QCOMPARE(timesOf(m.events[2]), QList<double>({ 10.0, 50.3 }));
        QCOMPARE(m.events[2][1].kind, EventKind::Up);
        QVERIFY(m.events[0].empty());
        QCOMPARE(m.firstTime, 50.3);
        QCOMPARE(m.secondTime, 50.0);
        QCOMPARE(m.d, 50.3 - 50.0);
        QCOMPARE(m.threshold, kv::TakeoverTolerance);
        QVERIFY(m.rule);
        QCOMPARE(m.rule->first.kind, kv::SlotKind::UpTime);
        QCOMPARE(m.rule->first.input, 2);
        QVERIFY(!m.ignored());
        QCOMPARE(m.shown->verdict, kv::Verdict::Acceptable);
        QCOMPARE(m.shown->text, std::string("0.30"));

        // The pad's release came after the shown differential: it starts the next
        // collection and leaves the frozen measurement alone.
        QCOMPARE(recorder.pendingEvents(1), std::size_t(1));
        QCOMPARE(recorder.pendingEvents(2), std::size_t(0));
        QCOMPARE(recorder.lastMeasurement()->events[1].size(), std::size_t(1));

        // The next measurement starts from what was pending. Its lane 1 is the 50.6 release, and
        // lane 2 has only the events fed after the freeze.
        feed(recorder,
             { inputEvent(2, EventKind::Down, 60.0), inputEvent(2, EventKind::Up, 61.0) });
        recorder.differentialEvaluated(
            differential(Kind::Touchpad, Kind::StartingBlock, 61.0, 60.9));
        const ExchangeMeasurement &next = *recorder.lastMeasurement();
        QCOMPARE(timesOf(next.events[1]), QList<double>({ 50.6 }));
        QCOMPARE(timesOf(next.events[2]), QList<double>({ 60.0, 61.0 }));
    }

    void ignoredDifferentialIsKeptAndCollectingGoesOn()
    {
        // The block released at 97.0 and the pad touched at 100.0: d = -3.0 is ignored
        // and the core keeps its slots, so the evidence of the next one includes them.
        ExchangeRecorder recorder;
        QList<ExchangeMeasurement> seen;
        // The handler is called for every evaluated differential, ignored or shown, so seen
        // collects all three below.
        recorder.setMeasurementHandler([&](const ExchangeMeasurement &m) { seen << m; });
        using enum EventKind;
        feed(recorder,
             { inputEvent(2, Down, 90.0), inputEvent(2, Up, 97.0), inputEvent(1, Down, 100.0) });
        recorder.differentialEvaluated(
            differential(Kind::Touchpad, Kind::StartingBlock, 97.0, 100.0));
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen[0].ignored());
        QCOMPARE(seen[0].d, -3.0);
        QCOMPARE(timesOf(seen[0].events[2]), QList<double>({ 90.0, 97.0 }));
        // An ignored differential copies the lanes into its measurement but leaves them pending: 1
        // event on input 1 and 2 on input 2.
        QCOMPARE(recorder.pendingEvents(1), std::size_t(1));
        QCOMPARE(recorder.pendingEvents(2), std::size_t(2));

        feed(recorder, { inputEvent(1, Up, 100.4), inputEvent(2, Up, 130.0) });
        // 130.0 - 100.0 = 30.0, which is also ignored, so the lanes keep growing.
        recorder.differentialEvaluated(
            differential(Kind::Touchpad, Kind::StartingBlock, 130.0, 100.0));
        feed(recorder, { inputEvent(1, Down, 131.5) });
        // 130.0 - 131.5 = -1.5 is shown: the verdict is Early, and the text is the magnitude
        // "1.50". Its evidence holds every event since the first one, and both lanes empty
        // afterwards.
        recorder.differentialEvaluated(
            differential(Kind::Touchpad, Kind::StartingBlock, 130.0, 131.5));

        QCOMPARE(seen.size(), 3);
        QVERIFY(seen[1].ignored());
        QVERIFY(!seen[2].ignored());
        QCOMPARE(seen[2].shown->verdict, kv::Verdict::Early);
        QCOMPARE(seen[2].shown->text, std::string("1.50"));
        QCOMPARE(timesOf(seen[2].events[1]), QList<double>({ 100.0, 100.4, 131.5 }));
        QCOMPARE(timesOf(seen[2].events[2]), QList<double>({ 90.0, 97.0, 130.0 }));
        QCOMPARE(recorder.pendingEvents(1) + recorder.pendingEvents(2), std::size_t(0));
    }

    void thresholdFollowsThePair_data()
    {
        QTest::addColumn<int>("type1");
        QTest::addColumn<int>("type2");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<bool>("hasRule");
        // The types are passed as plain ints, with the row names giving their meaning. Only a
        // touchpad paired with a starting block, in either order, gets TakeoverTolerance. The
        // other known pairs get 0.0, and type 4 yields no rule at all.
        QTest::newRow("touchpad, starting block") << 0 << 1 << kv::TakeoverTolerance << true;
        QTest::newRow("starting block, touchpad") << 1 << 0 << kv::TakeoverTolerance << true;
        QTest::newRow("starting block, start system") << 1 << 2 << 0.0 << true;
        QTest::newRow("touchpad, push button") << 0 << 3 << 0.0 << true;
        QTest::newRow("two starting blocks") << 1 << 1 << 0.0 << true;
        QTest::newRow("unknown type") << 4 << 1 << 0.0 << false;
    }
    void thresholdFollowsThePair()
    {
        QFETCH(int, type1);
        QFETCH(int, type2);
        QFETCH(double, threshold);
        QFETCH(bool, hasRule);
        ExchangeRecorder recorder;
        // No events are fed. A measurement is still made, with empty lanes and the threshold of
        // the pair.
        recorder.differentialEvaluated(differential(type1, type2, 20.1, 20.0));
        const ExchangeMeasurement &m = *recorder.lastMeasurement();
        QCOMPARE(m.threshold, threshold);
        QCOMPARE(m.rule.has_value(), hasRule);
        QCOMPARE(m.input1Type, type1);
        QCOMPARE(m.input2Type, type2);
    }

    void heldKeyKeepsOnlyTheLatestEventsOfThatInput()
    {
        ExchangeRecorder recorder;
        constexpr int repeats = 1000;
        for (int i = 0; i < repeats; ++i)
            recorder.eventRecorded(inputEvent(1, EventKind::Down, 100.0 + i * 0.03));
        feed(recorder,
             { inputEvent(2, EventKind::Down, 129.0), inputEvent(2, EventKind::Up, 130.0) });
        // Inputs outside 1..2 have no lane.
        feed(recorder,
             { inputEvent(0, EventKind::Down, 130.0), inputEvent(3, EventKind::Down, 130.0) });
        // Within the limit, so the differential is shown and the collection ends.
        recorder.differentialEvaluated(
            differential(Kind::PushButton, Kind::PushButton, 129.0, 128.97));

        const ExchangeMeasurement &m = *recorder.lastMeasurement();
        // The lane keeps its newest EventsPerInput events and counts the older ones it drops. So
        // the first kept event is the one at index repeats - kept.
        const std::size_t kept = ExchangeRecorder::EventsPerInput;
        QCOMPARE(m.events[1].size(), kept);
        QCOMPARE(m.droppedEvents[1], repeats - kept);
        QCOMPARE(m.events[1].front().clockTime, 100.0 + static_cast<double>(repeats - kept) * 0.03);
        QCOMPARE(m.events[1].back().clockTime, 100.0 + (repeats - 1) * 0.03);
        QCOMPARE(timesOf(m.events[2]), QList<double>({ 129.0, 130.0 }));
        QCOMPARE(m.droppedEvents[2], std::size_t(0));
        QVERIFY(m.events[0].empty());

        // The next measurement starts without the count of the last one.
        recorder.eventRecorded(inputEvent(1, EventKind::Up, 131.0));
        recorder.differentialEvaluated(
            differential(Kind::PushButton, Kind::PushButton, 131.0, 131.0));
        // Once a measurement is shown, the dropped count and the lane start again from zero.
        QCOMPARE(recorder.lastMeasurement()->droppedEvents[1], std::size_t(0));
        QCOMPARE(recorder.lastMeasurement()->events[1].size(), std::size_t(1));
    }

    void timingCoreSessionGivesTheTakeoverMeasurement()
    {
        // Touchpad on input 1, Starting Block on input 2, controller reports at 10.0 s
        // (block), 50.0 s (both) and 50.3 s (pad only): Down 2, Down 1, Up 2.
        SettableClock clock;
        // The core sends its events and differentials to the recorder through outputs.observer. It
        // must be wired before the first TrackInputEdges call, or those events miss the recorder.
        kv::TimingCore core(clock);
        core.setInputType(1, Kind::Touchpad);
        core.setInputType(2, Kind::StartingBlock);
        ExchangeRecorder recorder;
        kv::TimingOutputs outputs;
        outputs.observer = &recorder;
        core.setOutputs(outputs);

        core.TrackInputEdges(false, true, readingAtSeconds(10.0));
        core.TrackInputEdges(true, true, readingAtSeconds(50.0));
        // Both inputs going down produces no differential. Only the block's release at 50.3 gives
        // one.
        QVERIFY(!recorder.lastMeasurement());
        core.TrackInputEdges(true, false, readingAtSeconds(50.3));

        QVERIFY(recorder.lastMeasurement());
        const ExchangeMeasurement &m = *recorder.lastMeasurement();
        QCOMPARE(m.firstTime, 50.3);
        QCOMPARE(m.secondTime, 50.0);
        QCOMPARE(m.rule->second.kind, kv::SlotKind::DownBurstStart);
        QCOMPARE(m.rule->second.input, 1);
        // Compared with a tolerance here, unlike the exact 50.3 - 50.0 above, because the core
        // takes its times from clock readings.
        QVERIFY(std::fabs(m.d - 0.3) < 1e-9);
        QCOMPARE(m.shown->text, std::string("0.30"));
        QCOMPARE(timesOf(m.events[1]), QList<double>({ 50.0 }));
        QCOMPARE(timesOf(m.events[2]), QList<double>({ 10.0, 50.3 }));
        QCOMPARE(m.events[2][0].source, EventSource::Controller);
        QCOMPARE(recorder.pendingEvents(1) + recorder.pendingEvents(2), std::size_t(0));

        // Keyboard events reach the recorder too, stamped by the clock.
        clock.setSeconds(70.25);
        // The key event is stamped by the settable clock and lands as pending on input 1.
        core.SimulateKeyDown(65);
        QCOMPARE(recorder.pendingEvents(1), std::size_t(1));
    }
};

// Runs the slots without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TimelineRecorderTest)
#include "timelinerecorder_test.moc"
