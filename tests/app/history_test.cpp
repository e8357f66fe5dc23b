// The History window in the program: Alt+H in the main window, a measurement made with the
// keys arriving live with the next labels, and its labels there again after a restart.
#include "app/programwindows.h"
#include "tests/app/scratchworkingdirectory.h"
#include "tests/common/historycontrols.h"
#include "tests/common/settableclock.h"
#include "ui/history/historywindow.h"
#include "ui/timeline/timelinechart.h"

#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

#include <chrono>
#include <memory>

using namespace kv;
using namespace kv::test;

// Each call to start() builds new windows on the same scratch directory, so a restart within a
// test reads the earlier journal and settings.
class HistoryInProgramTest : public QObject
{
    Q_OBJECT

private slots:
    // The windows are built in start() rather than here, so a test can write a settings file
    // first.
    void init() { m_scratch = std::make_unique<kv::test::ScratchWorkingDirectory>(); }
    void cleanup()
    {
        m_windows.reset();
        m_scratch.reset();
    }

    void altHShowsAndHidesTheHistory()
    {
        start();
        HistoryWindow &history = m_windows->History;
        QVERIFY(!history.isVisible());
        // Key clicks go to the application's focus widget, which activateMain() made sure exists.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::AltModifier);
        QVERIFY(history.isVisible());
        QCOMPARE(history.windowTitle(), QStringLiteral("History"));
        // The history loads in the background, so this polls until it is done.
        QTRY_VERIFY(history.isLoaded());
        // The main window is made active again so the next Alt+H reaches it.
        activateMain();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::AltModifier);
        QVERIFY(!history.isVisible());
        // H without Alt is no shortcut.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_H);
        QVERIFY(!history.isVisible());
    }

    void keyMeasurementArrivesLiveAndKeepsItsLabels()
    {
        start();
        HistoryWindow &history = m_windows->History;
        history.showHistory();
        QTRY_VERIFY(history.isLoaded());
        // These labels are for the next measurement made.
        nextLabel(history, LabelField::Athlete)->setText(QStringLiteral("Ann"));
        nextLabel(history, LabelField::Leg)->setText(QStringLiteral("2"));
        activateMain();

        // Two touchpads (the first start's types): d is B's press minus A's press.
        QWidget *focus = QApplication::focusWidget();
        // 10 hours in milliseconds is 10:00:00.000. B comes 120 ms later, which gives d = +120 and
        // a row time of 10:00:00.120.
        m_clock.setMilliseconds(10 * 3'600'000);
        QTest::keyPress(focus, Qt::Key_A);
        m_clock.setMilliseconds(10 * 3'600'000 + 120);
        QTest::keyPress(focus, Qt::Key_B);
        QTest::keyRelease(focus, Qt::Key_A);
        QTest::keyRelease(focus, Qt::Key_B);
        QTRY_COMPARE(history.model().rowCount(), 1);
        const QAbstractItemModel &rows = history.filterModel();
        QCOMPARE(rows.index(0, HistoryModel::DColumn).data().toString(), QStringLiteral("+120"));
        QCOMPARE(rows.index(0, HistoryModel::TimeColumn).data().toString(),
                 QStringLiteral("10:00:00.120"));
        QCOMPARE(rows.index(0, HistoryModel::AthleteColumn).data().toString(),
                 QStringLiteral("Ann"));
        // Once used, the leg label moves on from 2 to 3.
        QCOMPARE(nextLabel(history, LabelField::Leg)->text(), QStringLiteral("3"));
        // Its evidence is in the journal already.
        QVERIFY(m_windows->Journal.waitUntilWritten(std::chrono::seconds(10)));
        table(history)->setCurrentIndex(rows.index(0, 0));
        QTRY_VERIFY(history.chart()->measurement().has_value());
        QCOMPARE(history.chart()->measurement()->events[2].size(), std::size_t { 1 });

        // The windows are rebuilt from the journal. The row keeps leg 2 as recorded, not the 3
        // that was shown afterwards.
        m_windows.reset();
        start();
        m_windows->History.startLoading();
        QTRY_VERIFY(m_windows->History.isLoaded());
        const QAbstractItemModel &again = m_windows->History.filterModel();
        QCOMPARE(again.rowCount(), 1);
        QCOMPARE(again.index(0, HistoryModel::AthleteColumn).data().toString(),
                 QStringLiteral("Ann"));
        QCOMPARE(again.index(0, HistoryModel::LegColumn).data().toString(), QStringLiteral("2"));
    }

    // Alt+M and the heat keys of the main window reach the Meet window, and a takeover made
    // with the keys is labelled with the lane's outgoing swimmer.
    void theMeetIsFollowedFromTheMainWindow()
    {
        // Touchpad on A, starting block on B: a relay takeover.
        QFile settings(m_scratch->filePath(QStringLiteral("KV330Settings.ini")));
        // Written before start(), so the new windows read Input1 as type 0 and Input2 as type 1
        // when they are built.
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[Input1]\nType=0\n[Input2]\nType=1\n");
        settings.close();
        start();
        MeetWindow &meet = m_windows->Meet;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::AltModifier);
        QVERIFY(meet.isVisible());
        // An empty message means the start list was opened.
        QVERIFY(meet.openStartList(QStringLiteral(KV_SAMPLE_START_LIST)).isEmpty());
        meet.setLane(4);
        activateMain();
        // The net move is two heats forward, landing on event 2, heat 1.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        QCOMPARE(meet.heatText(), QStringLiteral("Event 2, heat 1"));

        QWidget *focus = QApplication::focusWidget();
        // B is pressed at 10:00:00 and A 5 s later. B is released 250 ms after A's press, and A is
        // released at 5.6 s.
        m_clock.setMilliseconds(10 * 3'600'000);
        QTest::keyPress(focus, Qt::Key_B);
        m_clock.setMilliseconds(10 * 3'600'000 + 5000);
        QTest::keyPress(focus, Qt::Key_A);
        m_clock.setMilliseconds(10 * 3'600'000 + 5250);
        QTest::keyRelease(focus, Qt::Key_B);
        m_clock.setMilliseconds(10 * 3'600'000 + 5600);
        QTest::keyRelease(focus, Qt::Key_A);
        HistoryWindow &history = m_windows->History;
        QTRY_COMPARE(history.model().rowCount(), 1);
        const QAbstractItemModel &rows = history.filterModel();
        QCOMPARE(rows.index(0, HistoryModel::AthleteColumn).data().toString(),
                 QStringLiteral("Ben Jansen"));
        QCOMPARE(rows.index(0, HistoryModel::LegColumn).data().toString(), QStringLiteral("2"));
        QCOMPARE(rows.index(0, HistoryModel::LaneColumn).data().toString(), QStringLiteral("4"));
        QCOMPARE(rows.index(0, HistoryModel::EventColumn).data().toString(), QStringLiteral("2"));
    }

private:
    // All windows share the test's clock and the scratch directory's journal.
    void start()
    {
        m_windows = std::make_unique<ProgramWindows>(m_clock, m_scratch->filePath("journal"));
        m_windows->MainForm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_windows->MainForm));
        activateMain();
    }

    void activateMain()
    {
        m_windows->MainForm.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_windows->MainForm));
        // Polls because focus settles only after activation events are processed, and the key
        // clicks need a focus widget.
        QTRY_VERIFY(QApplication::focusWidget() != nullptr);
    }

    kv::test::SettableClock m_clock;
    std::unique_ptr<kv::test::ScratchWorkingDirectory> m_scratch;
    std::unique_ptr<ProgramWindows> m_windows;
};

QTEST_MAIN(HistoryInProgramTest)
#include "history_test.moc"
