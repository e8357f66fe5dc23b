// The exchange timeline window: the measurement on rendered pixels, live updates from
// keys, closing, and saving the chart as PNG.
#include "core/timingcore.h"
#include "tests/common/exporttargets.h"
#include "tests/common/paintcounter.h"
#include "tests/common/scratchdirectory.h"
#include "tests/common/timelinefixture.h"
#include "ui/measuring/timelinewindow.h"
#include "ui/timeline/timelinechart.h"
#include "ui/timeline/timelinegeometry.h"

#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace kv;

using namespace kv::test;
namespace Colors = kv::TimelineColors;
namespace Kind = InputKind;

using kv::test::PaintCounter;

namespace {

// Compares colours exactly, so an antialiased or blended pixel counts as a mismatch; callers probe
// inside solid areas. QColor::rgb() carries full alpha, so this matches only images in an opaque
// format such as the RGB32 that chartPixels returns.
bool is(const QImage &image, int x, int y, const QColor &color)
{
    return image.pixel(x, y) == color.rgb();
}

// Builds the QVERIFY2 failure message from the coordinates and the colour actually found, as a
// #rrggbb name.
QString describe(const QImage &image, int x, int y)
{
    return QStringLiteral("pixel (%1, %2) is %3")
        .arg(x)
        .arg(y)
        .arg(QColor(image.pixel(x, y)).name());
}

// Searches subfolders too, so the counts in the save tests also catch a PNG written somewhere
// other than the expected folder.
QStringList pngFilesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, { QStringLiteral("*.png") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// Fixed stamp handed to the window through setStamp in init, so every saved file name in these
// tests is known in advance and repeated saves fall in the same second.
const QDateTime Stamp(QDate(2024, 5, 18), QTime(14, 25, 3));

} // namespace

// Each test gets a fresh core and window from init. The window's recorder is the core's observer,
// so keys the core sees end up in the chart.
class TimelineWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // The core is built first because the window takes it by reference. The observer pointer then
    // goes to the recorder that the window owns.
    void init()
    {
        m_core = std::make_unique<kv::TimingCore>(m_clock);
        m_window = std::make_unique<kv::TimelineWindow>(*m_core);
        kv::TimingOutputs outputs;
        outputs.observer = &m_window->recorder();
        m_core->setOutputs(outputs);
        m_window->setStamp([] { return Stamp; });
    }
    // The window holds the core by reference, so it is released before the core.
    void cleanup()
    {
        m_window.reset();
        m_core.reset();
    }

    void opensEmptyWithTheHint()
    {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Exchange Timeline"));
        QCOMPARE(m_window->size(),
                 QSize(kv::TimelineWindow::DefaultWidth, kv::TimelineWindow::DefaultHeight));
        QVERIFY(m_window->isWindow());
        // Unequal minimum and maximum sizes show that the window can be resized.
        QVERIFY(m_window->minimumSize() != m_window->maximumSize());
        showWindow();
        QVERIFY(!m_window->chart()->measurement());

        const QImage image = chartPixels();
        // A 240 by 30 box around the chart's centre. Every pixel that is not background must lie
        // inside it.
        const QRect middle(image.width() / 2 - 120, image.height() / 2 - 15, 240, 30);
        // A blank chart would pass the containment check, so the count of non-background pixels
        // must also exceed 100.
        int ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == Colors::Background.rgb())
                    continue;
                QVERIFY2(middle.contains(x, y), qPrintable(describe(image, x, y)));
                ++ink;
            }
        }
        QVERIFY(ink > 100); // "No differential yet" in the middle, nothing anywhere else
    }

    void takeoverIsDrawnWhereTheScalePutsIt()
    {
        showWindow();
        feedTakeover(m_window->recorder());
        const QImage image = chartPixels();
        const kv::ExchangeMeasurement &m = *m_window->chart()->measurement();
        // Rebuilds the chart's layout and scale from the grabbed size, so the asserts use the
        // columns the chart computed and not hard-coded pixels.
        const auto layout = kv::layoutTimeline(image.size());
        const auto scale = kv::scaleFor(m, layout);
        const QRect &plot = layout.plot;
        const int release = scale.columnOf(50.3); // block release: the first time
        const int touch = scale.columnOf(50.0); // pad touch: the second time
        // Column where the shaded band starts, taken from the same constant the chart uses.
        const int bandStart = scale.columnOf(50.0 + kv::TakeoverTolerance);
        // Keeps every probed column at least 20 pixels inside the plot, so the scans and the ±5
        // probes below stay within it.
        QVERIFY(plot.left() + 20 < bandStart && release + 20 < plot.right());
        const int padBar = kv::barBand(layout.lanes[1]).center().y();
        const int blockBar = kv::barBand(layout.lanes[2]).center().y();
        const int padFree = layout.lanes[1].top() + 3; // above the pad's bar and its ticks

        // Rule lines: in their colour across both lanes, not a few columns away.
        for (const int y : { padFree, padBar, blockBar }) {
            QVERIFY2(is(image, release, y, Colors::FirstTime),
                     qPrintable(describe(image, release, y)));
            QVERIFY2(is(image, touch, y, Colors::SecondTime),
                     qPrintable(describe(image, touch, y)));
            // Probing five pixels to each side shows that each line is narrow and sits on its
            // computed column, not merely somewhere nearby.
            for (const int dx : { -5, 5 }) {
                QVERIFY(!is(image, release + dx, y, Colors::FirstTime));
                QVERIFY(!is(image, touch + dx, y, Colors::SecondTime));
            }
        }

        // The block was pressed long before the view: its bar runs from the left edge to
        // its release and stops there.
        for (int x = plot.left() + 1; x < release - 1; ++x) {
            // The touch line crosses the block lane and covers the bar there, so its column and
            // both neighbours are skipped.
            if (std::abs(x - touch) <= 1)
                continue;
            QVERIFY2(is(image, x, blockBar, Colors::PressBar),
                     qPrintable(describe(image, x, blockBar)));
        }
        // From two columns after the release the bar must be gone. The columns in between belong
        // to the release line.
        for (int x = release + 2; x < plot.right(); ++x)
            QVERIFY2(!is(image, x, blockBar, Colors::PressBar),
                     qPrintable(describe(image, x, blockBar)));

        // The pad was touched and not released within the measurement: an open bar from
        // the touch to the right edge, nothing before it.
        for (int x = touch + 2; x < plot.right(); ++x) {
            // Same exemption for the release line where it crosses the pad lane.
            if (std::abs(x - release) <= 1)
                continue;
            QVERIFY2(is(image, x, padBar, Colors::PressBar),
                     qPrintable(describe(image, x, padBar)));
        }
        // Before the touch, the pad's bar row must hold no bar colour at all.
        for (int x = plot.left() + 1; x < touch - 1; ++x)
            QVERIFY2(!is(image, x, padBar, Colors::PressBar),
                     qPrintable(describe(image, x, padBar)));

        // The tolerance band: shaded from 39 ms before the touch up to the touch.
        for (int x = bandStart; x < touch - 1; ++x)
            QVERIFY2(is(image, x, padFree, Colors::ToleranceBand),
                     qPrintable(describe(image, x, padFree)));
        // Two columns left of the band's start must be unshaded, which bounds the band on the
        // left.
        QVERIFY(!is(image, bandStart - 2, padFree, Colors::ToleranceBand));

        // Acceptable: lime green, as on the readout.
        const QRect badge = layout.verdictBadge;
        QVERIFY2(is(image, badge.left() + 4, badge.center().y(), QColor(0, 255, 0)),
                 qPrintable(describe(image, badge.left() + 4, badge.center().y())));
    }

    // Input 1 is pressed twice (20.0 to 20.1 and 20.15 to 20.18). Input 2 is pressed once (20.2 to
    // 20.28). A differential of 20.2 against 20.0 then completes the picture.
    void pressAndReleaseEdgesAreTicks()
    {
        // Two push buttons, both pressed and released within the view.
        showWindow();
        kv::ExchangeRecorder &recorder = m_window->recorder();
        using enum EventKind;
        feed(recorder,
             { inputEvent(1, Down, 20.0), inputEvent(1, Up, 20.1), inputEvent(1, Down, 20.15),
               inputEvent(1, Up, 20.18), inputEvent(2, Down, 20.2), inputEvent(2, Up, 20.28) });
        // The scale below dereferences the chart's measurement, which this differential provides.
        recorder.differentialEvaluated(
            differential(Kind::PushButton, Kind::PushButton, 20.2, 20.0));
        const QImage image = chartPixels();
        const auto layout = kv::layoutTimeline(image.size());
        const auto scale = kv::scaleFor(*m_window->chart()->measurement(), layout);
        const QRect band1 = kv::barBand(layout.lanes[1]);
        const QRect band2 = kv::barBand(layout.lanes[2]);
        // Edges reach past the bar: a press above and below it, a release likewise.
        const int press = scale.columnOf(20.15);
        // Two pixels above the bar band only an edge tick can be coloured. Three columns further
        // right must be clear, so the tick is thin.
        QVERIFY(is(image, press, band1.top() - 2, Colors::PressEdge));
        QVERIFY(!is(image, press + 3, band1.top() - 2, Colors::PressEdge));
        // The release of the first press, at 20.1, is checked below the bar.
        QVERIFY(is(image, scale.columnOf(20.1), band1.bottom() + 2, Colors::ReleaseEdge));
        const int release = scale.columnOf(20.28);
        QVERIFY(is(image, release, band2.top() - 2, Colors::ReleaseEdge));
        QVERIFY(!is(image, release + 3, band2.top() - 2, Colors::ReleaseEdge));
        // Bars only between a press and its release.
        const int y1 = band1.center().y();
        // 20.05 and 20.165 fall inside input 1's two presses. 20.125 lies in the gap between its
        // release and its next press, and 20.19 comes after the last release.
        QVERIFY(is(image, scale.columnOf(20.05), y1, Colors::PressBar));
        QVERIFY(is(image, scale.columnOf(20.165), y1, Colors::PressBar));
        QVERIFY(!is(image, scale.columnOf(20.125), y1, Colors::PressBar));
        QVERIFY(!is(image, scale.columnOf(20.19) + 1, y1, Colors::PressBar));
        const int y2 = band2.center().y();
        // Input 2's bar holds between its press and its release and is gone four columns beyond
        // either end.
        QVERIFY(is(image, scale.columnOf(20.24), y2, Colors::PressBar));
        QVERIFY(!is(image, release + 4, y2, Colors::PressBar));
        QVERIFY(!is(image, scale.columnOf(20.2) - 4, y2, Colors::PressBar));
    }

    // Input types are passed as plain ints, and the row names give their meaning. Only the
    // touchpad and starting block pair, in either order, is expected to get a band.
    void toleranceBandOnlyForTheTakeoverPair_data()
    {
        QTest::addColumn<int>("type1");
        QTest::addColumn<int>("type2");
        QTest::addColumn<bool>("band");
        QTest::newRow("touchpad, starting block") << 0 << 1 << true;
        QTest::newRow("starting block, touchpad") << 1 << 0 << true;
        QTest::newRow("starting block, start system") << 1 << 2 << false;
        QTest::newRow("two touchpads") << 0 << 0 << false;
    }
    void toleranceBandOnlyForTheTakeoverPair()
    {
        QFETCH(int, type1);
        QFETCH(int, type2);
        QFETCH(bool, band);
        showWindow();
        // Only a differential is fed, with no raw events, so the plot holds just the two time
        // lines and any band.
        m_window->recorder().differentialEvaluated(differential(type1, type2, 50.3, 50.0));
        const QImage image = chartPixels();
        const auto layout = kv::layoutTimeline(image.size());
        const auto scale = kv::scaleFor(*m_window->chart()->measurement(), layout);
        // Scans the whole plot for band pixels and records the leftmost and rightmost shaded
        // columns.
        int shaded = 0;
        // Starts past every column on the left and before every column on the right, so the first
        // hit sets both bounds.
        int left = image.width();
        int right = -1;
        for (int y = layout.plot.top(); y <= layout.plot.bottom(); ++y) {
            for (int x = layout.plot.left(); x <= layout.plot.right(); ++x) {
                if (!is(image, x, y, Colors::ToleranceBand))
                    continue;
                ++shaded;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        QCOMPARE(shaded > 0, band);
        if (band) {
            QCOMPARE(left, scale.columnOf(50.0 + kv::TakeoverTolerance));
            // The band may stop short of the touch column, because the second time's line is drawn
            // there.
            QVERIFY(right <= scale.columnOf(50.0));
        }
        // Whatever the threshold, the second time has its line.
        QVERIFY(is(image, scale.columnOf(50.0), layout.lanes[1].top() + 3, Colors::SecondTime));
    }

    // Each row moves the block release while the pad touch that feedTakeover feeds stays the same.
    // 49.98 still counts as acceptable, 49.95 is early, and 53.0 gets the ignored badge colour.
    void verdictIsShownInTheReadoutColours_data()
    {
        QTest::addColumn<double>("blockRelease");
        QTest::addColumn<QColor>("badge");
        QTest::newRow("acceptable") << 50.3 << QColor(0, 255, 0);
        QTest::newRow("within the tolerance") << 49.98 << QColor(0, 255, 0);
        QTest::newRow("early") << 49.95 << QColor(255, 0, 0);
        QTest::newRow("ignored") << 53.0 << Colors::IgnoredBadge;
    }
    void verdictIsShownInTheReadoutColours()
    {
        QFETCH(double, blockRelease);
        QFETCH(QColor, badge);
        showWindow();
        feedTakeover(m_window->recorder(), blockRelease);
        const QImage image = chartPixels();
        const QRect rect = kv::layoutTimeline(image.size()).verdictBadge;
        // Probes near the left middle and the top right corner, so the badge must be filled and
        // not coloured in just one spot.
        QVERIFY2(is(image, rect.left() + 4, rect.center().y(), badge),
                 qPrintable(describe(image, rect.left() + 4, rect.center().y())));
        QVERIFY(is(image, rect.right() - 4, rect.top() + 4, badge));
    }

    // Drives the real path: key presses go to the core, which stamps them with the settable clock
    // and reports them to the window's recorder.
    void followsEveryDifferentialFromKeysInTheWindow()
    {
        // Touchpad and push button: d = input 2's first press - input 1's.
        m_core->setInputType(1, Kind::Touchpad);
        m_core->setInputType(2, Kind::PushButton);
        showWindow();
        // Its count tracks the chart's paints, so the test can wait for a repaint after each
        // change.
        auto *paints = new PaintCounter(m_window->chart());
        QWidget *focus = focusTarget();

        // The clock is set before each key so that each event has a known time. A at 100.0 and B
        // at 100.25 give d = 100.25 - 100.0 = 0.25.
        m_clock.setSeconds(100.0);
        QTest::keyPress(focus, Qt::Key_A);
        m_clock.setSeconds(100.25);
        QTest::keyPress(focus, Qt::Key_B);
        QVERIFY(m_window->chart()->measurement());
        // Compared within 1e-9 because a difference of doubles need not be exact.
        QVERIFY(std::fabs(m_window->chart()->measurement()->d - 0.25) < 1e-9);
        QCOMPARE(m_window->chart()->measurement()->shown->verdict, kv::Verdict::Acceptable);
        // QTRY_VERIFY spins the event loop until the chart has been repainted or the wait times
        // out.
        QTRY_VERIFY(paints->count > 0);

        // After both releases, B leads: B at 102.0 and A at 102.1 give d = 102.0 - 102.1 = -0.1,
        // an early verdict.
        m_clock.setSeconds(100.5);
        QTest::keyRelease(focus, Qt::Key_A);
        m_clock.setSeconds(100.6);
        QTest::keyRelease(focus, Qt::Key_B);
        m_clock.setSeconds(102.0);
        QTest::keyPress(focus, Qt::Key_B);
        // Taken after B's press and before A's, so a later paint must come from the new
        // measurement.
        const int before = paints->count;
        m_clock.setSeconds(102.1);
        QTest::keyPress(focus, Qt::Key_A);

        const kv::ExchangeMeasurement &m = *m_window->chart()->measurement();
        QVERIFY(std::fabs(m.d - -0.1) < 1e-9);
        QCOMPARE(m.shown->verdict, kv::Verdict::Early);
        // Each lane of the new measurement holds that input's release from the first exchange,
        // then its new press. Input 1 has 100.5 then 102.1, and input 2 has 100.6 then 102.0.
        QCOMPARE(m.events[1].size(), std::size_t(2));
        QCOMPARE(m.events[1][0].clockTime, 100.5);
        QCOMPARE(m.events[1][0].source, EventSource::Keyboard);
        QCOMPARE(m.events[2].size(), std::size_t(2));
        QCOMPARE(m.events[2][1].clockTime, 102.0);
        QTRY_VERIFY(paints->count > before);
        const QImage image = chartPixels();
        const QRect badge = kv::layoutTimeline(image.size()).verdictBadge;
        QVERIFY(is(image, badge.left() + 4, badge.center().y(), QColor(255, 0, 0)));
    }

    // A key of 0 stands for the close box, which the test triggers with close() instead of a key
    // press.
    void closingHidesAndKeepsTheMeasurement_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << Qt::KeyboardModifiers();
        QTest::newRow("Alt+T") << int(Qt::Key_T) << Qt::KeyboardModifiers(Qt::AltModifier);
        QTest::newRow("close box") << 0 << Qt::KeyboardModifiers();
    }
    void closingHidesAndKeepsTheMeasurement()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        showWindow();
        feedTakeover(m_window->recorder());
        if (key)
            QTest::keyPress(focusTarget(), Qt::Key(key), modifiers);
        else
            QVERIFY(m_window->close());
        QVERIFY(!m_window->isVisible());
        // Still the one event that feedTakeover left, so the closing key did not reach the
        // recorder as input.
        QCOMPARE(m_window->recorder().pendingEvents(1), std::size_t(1)); // no key recorded

        // Showing the window again must keep the earlier measurement, here the first time 50.3 fed
        // above. A second toggle hides it.
        m_window->toggle();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(m_window->chart()->measurement());
        QCOMPARE(m_window->chart()->measurement()->firstTime, 50.3);
        m_window->toggle();
        QVERIFY(!m_window->isVisible());
    }

    void savedPngsAreTheChartAndNeverReplaced()
    {
        const kv::test::ScratchDirectory scratch;
        // The scratch path is a std::filesystem::path and reaches QDir through std::string.
        const QDir temp(QString::fromStdString(scratch.path().string()));
        // Neither folder exists yet and one name has a space, so saveChart must create nested
        // folders.
        const QString directory = temp.filePath(QStringLiteral("journal/day one"));
        m_window->setSaveDirectory(directory);
        showWindow();
        feedTakeover(m_window->recorder());

        const kv::ChartSaveResult first = m_window->saveChart();
        QVERIFY2(first.ok(), qPrintable(first.error));
        // The file name comes from the stamp set in init, with no suffix on the first save.
        QCOMPARE(first.path,
                 QDir(directory).absoluteFilePath(QStringLiteral("timeline-20240518-142503.png")));
        QCOMPARE(m_window->statusLabel()->text(),
                 QStringLiteral("Saved ") + QDir::toNativeSeparators(first.path));
        const QImage saved(first.path);
        QVERIFY(!saved.isNull());
        QCOMPARE(saved.size(), m_window->chart()->size());
        // The saved file equals the on-screen chart pixel for pixel once both are in RGB32.
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), chartPixels());
        // Its bytes are kept so the end of the test can show that later saves left the first file
        // untouched.
        QFile firstFile(first.path);
        QVERIFY(firstFile.open(QIODevice::ReadOnly));
        const QByteArray firstBytes = firstFile.readAll();
        firstFile.close();

        // Same second, a changed chart: Ctrl+S and the button add -2 and -3.
        feedTakeover(m_window->recorder(), 49.95);
        // The stamp is unchanged and the plain name is taken, so Ctrl+S and then the button must
        // add the -2 and -3 suffixes.
        QTest::keyClick(focusTarget(), Qt::Key_S, Qt::ControlModifier);
        const QString second
            = QDir(directory).absoluteFilePath(QStringLiteral("timeline-20240518-142503-2.png"));
        QVERIFY(QFile::exists(second));
        QCOMPARE(m_window->statusLabel()->text(),
                 QStringLiteral("Saved ") + QDir::toNativeSeparators(second));
        QTest::mouseClick(m_window->saveButton(), Qt::LeftButton);
        QVERIFY(QFile::exists(
            QDir(directory).absoluteFilePath(QStringLiteral("timeline-20240518-142503-3.png"))));
        // Exactly three PNGs anywhere under the scratch folder, so no extra or stray file was
        // written.
        QCOMPARE(pngFilesUnder(temp.path()).size(), 3);

        QVERIFY(firstFile.open(QIODevice::ReadOnly));
        QCOMPARE(firstFile.readAll(), firstBytes);
        // The -2 file shows the red early badge, so it was rendered after the second takeover.
        const QImage early(second);
        const QRect badge = kv::layoutTimeline(early.size()).verdictBadge;
        QVERIFY(is(early.convertToFormat(QImage::Format_RGB32), badge.left() + 4,
                   badge.center().y(), QColor(255, 0, 0)));
    }

    void failedSavesSayWhy_data()
    {
        QTest::addColumn<QString>("directory"); // relative to a scratch folder holding "plain"
        QTest::addColumn<bool>("measured");
        QTest::addColumn<QString>("reason");
        // "plain" is a regular file that the test creates. A folder under it and a folder in its
        // place both fail to be created.
        QTest::newRow("parent is a file")
            << "plain/timelines" << true << "cannot create the folder";
        QTest::newRow("folder is a file") << "plain" << true << "cannot create the folder";
        // An empty directory becomes a null QString in setSaveDirectory, leaving no folder set.
        QTest::newRow("no folder set") << QString() << true << "no folder is set";
        // No takeover is fed in this row, so the chart has no measurement when saving.
        QTest::newRow("nothing measured") << "timelines" << false << "nothing to save yet";
    }
    void failedSavesSayWhy()
    {
        QFETCH(QString, directory);
        QFETCH(bool, measured);
        QFETCH(QString, reason);
        const kv::test::ScratchDirectory scratch;
        const QDir temp(QString::fromStdString(scratch.path().string()));
        // Creates the regular file that the first two rows run into.
        QFile plain(temp.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("not a folder");
        plain.close();
        m_window->setSaveDirectory(directory.isEmpty() ? QString() : temp.filePath(directory));
        showWindow();
        if (measured)
            feedTakeover(m_window->recorder());

        const kv::ChartSaveResult result = m_window->saveChart();
        QVERIFY(!result.ok());
        QVERIFY(result.path.isEmpty());
        // Only the reason phrase is required, so the message may carry more, such as the path.
        QVERIFY2(result.error.contains(reason), qPrintable(result.error));
        // The status label shows the same error after a fixed prefix.
        QCOMPARE(m_window->statusLabel()->text(), QStringLiteral("Not saved: ") + result.error);
        // No PNG anywhere under the scratch folder, not even a partial one.
        QVERIFY(pngFilesUnder(temp.path()).isEmpty());
        // A failed save leaves the window open.
        QVERIFY(m_window->isVisible());
    }

    // A full disk leaves no half picture and no temporary file, and says why; a pipe or a
    // link already at the name is never replaced.
    void pngOnAFullDiskOrATakenNameLeavesWhatWasThere()
    {
        const kv::test::ScratchDirectory scratch;
        const std::filesystem::path folder = scratch.path() / "timelines";
        std::filesystem::create_directory(folder);
        m_window->setSaveDirectory(QString::fromStdString(folder.string()));
        showWindow();
        feedTakeover(m_window->recorder());

        kv::ChartSaveResult result;
        {
            // The limit lasts only for this block, so the later save below runs without it.
            const kv::test::FileSizeLimit smallDisk(1024);
            result = m_window->saveChart();
        }
        QVERIFY(!result.ok());
        // The error must start by naming the target path and must contain the system's reason
        // text.
        QVERIFY2(
            result.error.startsWith(QStringLiteral("cannot write %1: ")
                                        .arg(QString::fromStdString(
                                            (folder / "timeline-20240518-142503.png").string())))
                && result.error.contains(QStringLiteral("File too large")),
            qPrintable(result.error));
        QCOMPARE(m_window->statusLabel()->text(), QStringLiteral("Not saved: ") + result.error);
        // The folder stays empty: no partial picture and no temporary file.
        QVERIFY(kv::test::folderEntries(folder).empty());

        // A FIFO takes the plain name and a dangling link takes the -2 name. The save must pass
        // both and write -3.
        kv::test::PreparedTarget pipe;
        kv::test::prepareTarget(pipe, kv::test::TargetKind::Fifo, folder,
                                "timeline-20240518-142503.png");
        // The link points at nowhere.png, which does not exist. Writing through the link would
        // create it, so its absence afterwards shows that the link was left alone.
        std::filesystem::create_symlink("nowhere.png", folder / "timeline-20240518-142503-2.png");
        result = m_window->saveChart();
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.path,
                 QString::fromStdString((folder / "timeline-20240518-142503-3.png").string()));
        QVERIFY(std::filesystem::is_fifo(pipe.path));
        QVERIFY(std::filesystem::is_symlink(folder / "timeline-20240518-142503-2.png"));
        QVERIFY(!std::filesystem::exists(folder / "nowhere.png"));
        // The folder ends up holding exactly the FIFO, the link and the new picture.
        QCOMPARE(kv::test::folderEntries(folder),
                 (std::vector<std::string> { "timeline-20240518-142503-2.png",
                                             "timeline-20240518-142503-3.png",
                                             "timeline-20240518-142503.png" }));
    }

private:
    // Waits until the window is exposed before a test grabs its chart or sends it keys.
    void showWindow()
    {
        m_window->showTimeline();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Keys go to the child that has focus, or to the window itself when no child has focus.
    QWidget *focusTarget() const
    {
        return m_window->focusWidget() ? m_window->focusWidget() : m_window.get();
    }
    // Grabs the chart as rendered and converts it to RGB32, the format the pixel helpers and the
    // saved-image comparison expect.
    QImage chartPixels() const
    {
        return m_window->chart()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Each core that init builds runs on this clock. Tests set its seconds before each key to fix
    // the event times.
    SettableClock m_clock;
    std::unique_ptr<kv::TimingCore> m_core;
    std::unique_ptr<kv::TimelineWindow> m_window;
};

// Creates the application and runs each private slot as a test, calling init before it and cleanup
// after it.
QTEST_MAIN(TimelineWindowTest)
#include "timelinewindow_test.moc"
