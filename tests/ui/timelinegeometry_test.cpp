// Exchange timeline geometry: the range in view, times to columns, ticks, press bars, the
// chart's regions and its texts.
#include "tests/common/timelinefixture.h"
#include "ui/timeline/timelinegeometry.h"

#include <QtTest>

#include <limits>

using namespace kv;

using namespace kv::test;
using kv::PressInterval;
using kv::TimelineScale;
using kv::TimeRange;

namespace {

// Open bound for press intervals and bars: -Infinity when a release has no press before it,
// +Infinity when a press has no release yet.
constexpr double Infinity = std::numeric_limits<double>::infinity();

// Feeds one evaluated differential into a fresh recorder and returns the measurement it recorded.
// The dereference needs the recorder to have produced one for that single call.
kv::ExchangeMeasurement measurementOf(InputType type1, InputType type2, double first, double second)
{
    kv::ExchangeRecorder recorder;
    recorder.differentialEvaluated(differential(type1, type2, first, second));
    return *recorder.lastMeasurement();
}

// "D1.0 U1.5": Down at 1.0 s, Up at 1.5 s.
std::vector<kv::RecordedEvent> script(const QString &text)
{
    std::vector<kv::RecordedEvent> events;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        const EventKind kind = word.startsWith(u'D') ? EventKind::Down : EventKind::Up;
        events.push_back(inputEvent(1, kind, word.mid(1).toDouble()));
    }
    return events;
}

} // namespace

class TimelineGeometryTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the two rule times, the input types, and the expected view start and end.
    // Type pair 0 and 1, in either order, also brings a tolerance band that ends at the second
    // time.
    void viewCoversTheRuleTimesAndTheBand_data()
    {
        QTest::addColumn<int>("type1");
        QTest::addColumn<int>("type2");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        // Margin of 0.1 s on both sides of the band's start 49.961 .. 50.3.
        QTest::newRow("takeover") << 0 << 1 << 50.3 << 50.0 << 49.861 << 50.4;
        // 10 ms apart: widened about the middle to 400 ms.
        QTest::newRow("close times") << 1 << 2 << 50.01 << 50.0 << 49.805 << 50.205;
        // A quarter of 1.5 s on each side.
        QTest::newRow("far apart") << 1 << 2 << 51.5 << 50.0 << 49.625 << 51.875;
        // The band reaches 39 ms before the second time, past the earlier first time.
        QTest::newRow("band beyond the first time")
            << 1 << 0 << 49.98 << 50.0 << 49.7805 << 50.1805;
        // The times are 49.9 and 50.0, and the band 49.961 .. 50.0 lies between them. Even with
        // 0.1 s margins the span is only 0.3 s, so the view is widened about the middle 49.95 to
        // 0.4 s: 49.75 .. 50.15.
        QTest::newRow("early block, band inside") << 1 << 0 << 49.9 << 50.0 << 49.75 << 50.15;
    }
    // The view bounds are compared within 1e-9 because sums such as 49.961 - 0.1 are not exact in
    // binary. The axis origin is expected at the second time in every row.
    void viewCoversTheRuleTimesAndTheBand()
    {
        QFETCH(int, type1);
        QFETCH(int, type2);
        QFETCH(double, first);
        QFETCH(double, second);
        QFETCH(double, start);
        QFETCH(double, end);
        const auto m = measurementOf(type1, type2, first, second);
        const TimeRange view = kv::viewRangeFor(m);
        QVERIFY2(std::fabs(view.start - start) < 1e-9,
                 qPrintable(QString::number(view.start, 'f', 6)));
        QVERIFY2(std::fabs(view.end - end) < 1e-9, qPrintable(QString::number(view.end, 'f', 6)));
        QCOMPARE(kv::axisOriginFor(m, view), second);
    }

    // Neither event is the last one fed, yet the expected centre is 70.0. That is the later
    // timestamp, even though the event at 69.0 arrives after it.
    void withoutRuleTimesTheViewCentresOnTheLastEvent()
    {
        kv::ExchangeRecorder recorder;
        feed(recorder,
             { inputEvent(1, EventKind::Down, 70.0), inputEvent(2, EventKind::Down, 69.0) });
        // The two empty optionals leave the measurement without rule times, which makes the view
        // fall back to a fixed span around the event and leaves no tolerance band.
        kv::EvaluatedDifferential none { 4, 1, 0.5, std::nullopt, std::nullopt, 0, 0 };
        recorder.differentialEvaluated(none);
        const auto &m = *recorder.lastMeasurement();
        const TimeRange view = kv::viewRangeFor(m);
        QCOMPARE(view.start, 70.0 - kv::MinimumViewSpan / 2);
        QCOMPARE(view.end, 70.0 + kv::MinimumViewSpan / 2);
        QCOMPARE(kv::axisOriginFor(m, view), 70.0);
        QVERIFY(!kv::toleranceBandFor(m));
    }

    // The band exists for types 0 and 1 in either order, and for no other pair shown, including 0
    // with 0. It starts 39 ms before the second time and ends exactly on it.
    void toleranceBandOnlyForTheTakeoverPair()
    {
        const auto band = kv::toleranceBandFor(measurementOf(0, 1, 50.3, 50.0));
        QVERIFY(band);
        QVERIFY(std::fabs(band->start - 49.961) < 1e-9);
        QCOMPARE(band->end, 50.0);
        QVERIFY(kv::toleranceBandFor(measurementOf(1, 0, 50.3, 50.0)));
        QVERIFY(!kv::toleranceBandFor(measurementOf(1, 2, 50.3, 50.0)));
        QVERIFY(!kv::toleranceBandFor(measurementOf(0, 0, 50.3, 50.0)));
    }

    void scaleMapsTimesToColumns()
    {
        // Here 0.5 s spread over 500 columns starting at 190 gives 1000 px/s. For example, 50.0
        // maps to 190 + 0.1 * 1000 = 290, and 49.961 maps to 190 + 61 = 251.
        const TimelineScale scale({ 49.9, 50.4 }, 190, 500);
        QCOMPARE(scale.xOf(49.9), 190.0);
        QCOMPARE(scale.xOf(50.4), 690.0);
        // Tolerances are used where the time difference, such as 50.3 - 49.9, is not exact in
        // binary. columnOf is compared exactly, so it must round these results to the intended
        // integer.
        QVERIFY(std::fabs(scale.xOf(50.0) - 290.0) < 1e-6);
        QVERIFY(std::fabs(scale.xOf(50.3) - 590.0) < 1e-6);
        QCOMPARE(scale.columnOf(50.0), 290);
        QCOMPARE(scale.columnOf(50.3), 590);
        QCOMPARE(scale.columnOf(49.961), 251);
        // Outside the range the columns run on, so marks there are left out, not piled up.
        QVERIFY(scale.xOf(49.0) < 190.0);
        QVERIFY(scale.xOf(51.0) > 690.0);
    }

    // Each row gives a span in seconds and a plot width in pixels, plus the tick step in
    // milliseconds expected for them. The steps grow with the span and shrink with the width.
    void tickStepSuitsTheSpan_data()
    {
        QTest::addColumn<double>("span");
        QTest::addColumn<int>("width");
        QTest::addColumn<qlonglong>("step");
        QTest::newRow("tiny span, wide plot") << 0.05 << 2000 << 10LL;
        QTest::newRow("400 ms on 2000 px") << 0.4 << 2000 << 50LL;
        QTest::newRow("500 ms on 680 px") << 0.5 << 680 << 50LL;
        QTest::newRow("500 ms on 400 px") << 0.5 << 400 << 100LL;
        QTest::newRow("400 ms on 200 px") << 0.4 << 200 << 500LL;
        QTest::newRow("4 s on 680 px") << 4.0 << 680 << 500LL;
        QTest::newRow("6 s on 400 px") << 6.0 << 400 << 1000LL;
        // Events on both sides of midnight: the step grows instead of the tick count.
        QTest::newRow("a day") << 86400.0 << 680 << 10'000'000LL;
        // A plot one pixel wide over an absurd span: the step stops growing, no overflow.
        QTest::newRow("absurd span") << 1e12 << 1 << 1'000'000'000'000'000LL;
    }
    // Every range starts at 100 s, and the plot runs from column 0. The absurd row checks only the
    // step, so ticksFor is never called with it.
    void tickStepSuitsTheSpan()
    {
        QFETCH(double, span);
        QFETCH(int, width);
        QFETCH(qlonglong, step);
        const TimelineScale scale({ 100.0, 100.0 + span }, 0, width);
        QCOMPARE(kv::tickStepMs(scale), step);
        if (span > 1e6)
            return;
        const auto ticks = kv::ticksFor(scale, 100.0, step);
        QVERIFY(ticks.size() >= 1);
        // The tick count stays within what the minimum gap allows across the width. The + 2 leaves
        // room for ticks at both edges.
        QVERIFY(static_cast<int>(ticks.size()) <= width / kv::MinimumTickGap + 2);
    }

    // In this view the 100 ms ticks land on both plot edges, 190 and 690, and on every 100 columns
    // between them.
    void ticksCountFromTheOrigin()
    {
        const TimelineScale scale({ 49.9, 50.4 }, 190, 500);
        const auto ticks = kv::ticksFor(scale, 50.0, 100);
        QList<qlonglong> offsets;
        QList<int> columns;
        for (const auto &tick : ticks) {
            offsets << tick.offsetMs;
            columns << scale.columnOf(tick.time);
        }
        QCOMPARE(offsets, QList<qlonglong>({ -100, 0, 100, 200, 300, 400 }));
        QCOMPARE(columns, QList<int>({ 190, 290, 390, 490, 590, 690 }));
        // An origin between steps still gets its 0 tick.
        const auto shifted = kv::ticksFor(scale, 50.013, 50);
        QCOMPARE(shifted.front().offsetMs, -100LL);
        QCOMPARE(shifted.back().offsetMs, 350LL);
        // Zero carries no sign, positive offsets get a plus, and negative ones keep their minus.
        QCOMPARE(kv::tickLabel(0), QStringLiteral("0"));
        QCOMPARE(kv::tickLabel(50), QStringLiteral("+50"));
        QCOMPARE(kv::tickLabel(-100), QStringLiteral("-100"));
    }

    // A repeated Down while the key is held does not start a new interval. A leading Up closes an
    // interval that is open from -Infinity, and a trailing Down opens one that runs to +Infinity.
    // An Up with no Down before it, once an interval has closed, adds nothing.
    void pressIntervalsRunFromDownToTheNextUp_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QList<double>>("bounds"); // from, to, from, to ...
        QTest::newRow("none") << QString() << QList<double>();
        QTest::newRow("press and release") << "D1.0 U1.5" << QList<double>({ 1.0, 1.5 });
        QTest::newRow("held key repeats")
            << "D1.0 D1.03 D1.06 U1.5 D2.0 U2.2" << QList<double>({ 1.0, 1.5, 2.0, 2.2 });
        QTest::newRow("no release yet")
            << "U0.5 D1.0" << QList<double>({ -Infinity, 0.5, 1.0, Infinity });
        QTest::newRow("pressed before the collection")
            << "U1.5 D2.0 U2.4" << QList<double>({ -Infinity, 1.5, 2.0, 2.4 });
        QTest::newRow("second release without press")
            << "D1.0 U1.5 U1.7" << QList<double>({ 1.0, 1.5 });
    }
    // Flattens each interval into its from and to values so that a single list comparison covers
    // both order and bounds.
    void pressIntervalsRunFromDownToTheNextUp()
    {
        QFETCH(QString, events);
        QFETCH(QList<double>, bounds);
        QList<double> got;
        for (const PressInterval &interval : kv::pressIntervals(script(events)))
            got << interval.from << interval.to;
        QCOMPARE(got, bounds);
    }

    // The bar rows follow from top 120 and height 20. Corners built with QPoint are inclusive, so
    // the bottom row is 120 + 20 - 1 = 139.
    void barsAreClippedToTheView_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<QRect>("bar"); // a null rect: no bar
        // Scale: 49.9 .. 50.4 s on columns 190 .. 690, bar rows 120 .. 139.
        QTest::newRow("inside") << 50.0 << 50.3 << QRect(QPoint(290, 120), QPoint(590, 139));
        // A bar is cut at the view's left column, 190, whether it starts earlier or is open to
        // -Infinity. The same holds at the right column, 690, for open ends.
        QTest::newRow("pressed long before")
            << 10.0 << 50.3 << QRect(QPoint(190, 120), QPoint(590, 139));
        QTest::newRow("open end") << 50.0 << Infinity << QRect(QPoint(290, 120), QPoint(690, 139));
        QTest::newRow("open start")
            << -Infinity << 50.0 << QRect(QPoint(190, 120), QPoint(290, 139));
        QTest::newRow("before the view") << 10.0 << 49.0 << QRect();
        QTest::newRow("after the view") << 51.0 << 52.0 << QRect();
    }
    void barsAreClippedToTheView()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(QRect, bar);
        const TimelineScale scale({ 49.9, 50.4 }, 190, 500);
        const auto got = kv::barRect({ from, to }, scale, 120, 20);
        // A null rectangle in the data stands for the absence of a bar, which barRect reports as
        // an empty optional.
        QCOMPARE(got.has_value(), !bar.isNull());
        if (got)
            QCOMPARE(*got, bar);
    }

    void layoutKeepsRegionsApart_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("default") << QSize(900, 320);
        QTest::newRow("large") << QSize(1600, 900);
        QTest::newRow("smallest") << QSize(kv::MinimumChartWidth, kv::MinimumChartHeight);
        QTest::newRow("below the smallest") << QSize(200, 100);
    }
    // The chart is the given size raised to the minimum. In the row below the smallest, every
    // region must still fit inside the minimum chart, so the layout does not shrink past it.
    void layoutKeepsRegionsApart()
    {
        QFETCH(QSize, size);
        const auto l = kv::layoutTimeline(size);
        const QRect chart(QPoint(0, 0),
                          size.expandedTo({ kv::MinimumChartWidth, kv::MinimumChartHeight }));
        for (const QRect &r : { l.differential, l.verdictBadge, l.pairText, l.firstLabelRow,
                                l.secondLabelRow, l.plot, l.lanes[1], l.lanes[2], l.legend })
            QVERIFY(chart.contains(r));
        QVERIFY(l.differential.right() < l.verdictBadge.left());
        QVERIFY(l.verdictBadge.right() < l.readoutText.left());
        QVERIFY(l.pairText.bottom() < l.firstLabelRow.top());
        QVERIFY(l.firstLabelRow.bottom() < l.secondLabelRow.top());
        QVERIFY(l.secondLabelRow.bottom() < l.plot.top());
        QCOMPARE(l.lanes[1].top(), l.plot.top());
        // QRect bottoms are inclusive, so bottom + 1 equal to the next top means the two lanes
        // neither overlap nor leave a gap. Together they fill the plot exactly from its top to its
        // bottom.
        QCOMPARE(l.lanes[1].bottom() + 1, l.lanes[2].top());
        QCOMPARE(l.lanes[2].bottom(), l.plot.bottom());
        QVERIFY(l.lanes[1].height() >= 40);
        QVERIFY(l.laneLabels[1].right() < l.plot.left());
        QVERIFY(l.plot.bottom() < l.axis.top());
        QVERIFY(l.axis.bottom() < l.legend.top());
        const QRect bar = kv::barBand(l.lanes[1]);
        QVERIFY(l.lanes[1].contains(bar));
        // The - 1 allows for rounding when an odd lane height is halved.
        QVERIFY(bar.height() >= l.lanes[1].height() / 2 - 1);
        // Column of the view's start and end: the plot's edges.
        const auto m = measurementOf(0, 1, 50.3, 50.0);
        const auto scale = kv::scaleFor(m, l);
        // The scale built from the layout must put the view start on the plot's left column and
        // the view end on its right column, which is inclusive.
        QCOMPARE(scale.columnOf(kv::viewRangeFor(m).start), l.plot.left());
        QCOMPARE(scale.columnOf(kv::viewRangeFor(m).end), l.plot.right());
    }

    // The texts are computed in the data function, so texts() only compares strings. Device kinds
    // 0 to 3 have names, and any other kind, negative ones included, is shown as "Type" followed
    // by its number.
    void texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("touchpad") << kv::deviceKindText(0) << "Touchpad";
        QTest::newRow("starting block") << kv::deviceKindText(1) << "Starting Block";
        QTest::newRow("start system") << kv::deviceKindText(2) << "Start System";
        QTest::newRow("push button") << kv::deviceKindText(3) << "Push Button";
        QTest::newRow("unknown kind") << kv::deviceKindText(7) << "Type 7";
        QTest::newRow("negative kind") << kv::deviceKindText(-1) << "Type -1";
        QTest::newRow("lane") << kv::laneLabel(1, 0) << "Input 1 - Touchpad";
        QTest::newRow("first press")
            << kv::slotName({ kv::SlotKind::DownBurstStart, 1 }) << "first press of input 1";
        QTest::newRow("last release")
            << kv::slotName({ kv::SlotKind::UpTime, 2 }) << "last release of input 2";
        // The differential is shown with a sign and three decimals. Float noise such as
        // -0.01999999999999602 rounds to -0.020, and zero is shown as +0.000.
        QTest::newRow("d positive") << kv::differentialText(50.3 - 50.0) << "d = +0.300 s";
        QTest::newRow("d rounded") << kv::differentialText(-0.01999999999999602) << "d = -0.020 s";
        QTest::newRow("d zero") << kv::differentialText(0.0) << "d = +0.000 s";
        QTest::newRow("d ignored") << kv::differentialText(-3.0) << "d = -3.000 s";
        // The time counts seconds from midnight. For example, 14 * 3600 + 25 * 60 + 3.412 =
        // 51903.412 s is shown as 14:25:03.412.
        QTest::newRow("clock") << kv::clockTimeText(50.3) << "00:00:50.300";
        QTest::newRow("clock afternoon")
            << kv::clockTimeText(14 * 3600 + 25 * 60 + 3.412) << "14:25:03.412";
    }
    void texts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }
};

// Runs the tests without creating a GUI application. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TimelineGeometryTest)
#include "timelinegeometry_test.moc"
