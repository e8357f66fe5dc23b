// The History window offscreen: rows streamed from journal days, filters, labels edited from
// the keyboard and read back after a restart, next labels on new measurements, the evidence
// of a past row, the coach's summary and the exports.
#include "storage/evidencereplay.h"
#include "storage/historycsv.h"
#include "tests/common/exporttargetrows.h"
#include "tests/common/historycontrols.h"
#include "tests/common/scratchdirectory.h"
#include "tests/ui/historyfixture.h"
#include "ui/history/historysummary.h"
#include "ui/history/historywindow.h"
#include "ui/timeline/timelinechart.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace kv;
using namespace kv::test;
using kv::test::HistoryJournal;
using kv::test::ScratchDirectory;
using enum kv::EventKind;
namespace Kind = kv::InputKind;

namespace {

// Reads one column through the filter model in view order, so the result reflects the filters,
// sorting and hidden rows.
QStringList column(const HistoryWindow &window, int columnIndex)
{
    QStringList values;
    // const_cast is needed because filterModel() is reachable only from a non-const window.
    auto &model = const_cast<HistoryWindow &>(window).filterModel();
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.index(row, columnIndex).data().toString();
    return values;
}

// Returns an empty string when the file cannot be opened, so a missing export shows up as a failed
// comparison later.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Holds each evidence replay until the test lets it go, and notes where and what it replays.
class ReplayGate
{
public:
    // Each call takes the next index under the lock, records its thread and key, and waits until
    // release has passed that index. Call n goes on once m_released > n. The real replay then runs
    // outside the lock. If the wait times out after Patience, the replay runs anyway, so a broken
    // test fails instead of hanging.
    EvidenceReplayer::Replay replay()
    {
        return [this](const std::string &path, const MeasurementKey &key) {
            {
                std::unique_lock lock(m_mutex);
                const int call = static_cast<int>(m_calls.size());
                m_calls.push_back({ std::this_thread::get_id(), key });
                m_changed.notify_all();
                m_changed.wait_for(lock, Patience, [&] { return m_released > call; });
            }
            auto measurement = replayMeasurement(path, key);
            std::lock_guard lock(m_mutex);
            ++m_finished;
            m_changed.notify_all();
            return measurement;
        };
    }
    // Lets the first `count` replays go on.
    void release(int count)
    {
        std::lock_guard lock(m_mutex);
        m_released = count;
        m_changed.notify_all();
    }
    // Returns false if fewer than count replays have started within Patience.
    bool waitUntilStarted(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, Patience,
                                  [&] { return static_cast<int>(m_calls.size()) >= count; });
    }
    // Counts replays that have returned their measurement, whatever they produced.
    bool waitUntilFinished(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, Patience, [&] { return m_finished >= count; });
    }
    int started() const
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_calls.size());
    }
    int finished() const
    {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }
    // at() throws if that call has not happened yet.
    std::thread::id thread(int call) const
    {
        std::lock_guard lock(m_mutex);
        return m_calls.at(static_cast<std::size_t>(call)).thread;
    }
    MeasurementKey key(int call) const
    {
        std::lock_guard lock(m_mutex);
        return m_calls.at(static_cast<std::size_t>(call)).key;
    }

private:
    // Only reached when something is wrong.
    static constexpr std::chrono::seconds Patience { 10 };
    // What a replay call records about itself: the thread it ran on and the measurement it was
    // asked for.
    struct Call
    {
        std::thread::id thread;
        MeasurementKey key;
    };
    // Mutable so the const accessors can lock it.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
    int m_released = 0;
    int m_finished = 0;
};

} // namespace

// Each test gets a scratch directory with two journal days written by HistoryJournal and a History
// window that has not loaded yet.
class HistoryWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Fixture days with d = first - second slot time. On 2024-03-04: +300 ms (36040.3 - 36040.0,
    // relay takeover) and -10 ms (36100.99 - 36101.0, start reaction). On 2024-03-05: -60 ms
    // (32409.94 - 32410.0) and -2500 ms (32500.0 - 32502.5), which later shows as ignored.
    void init()
    {
        m_scratch = std::make_unique<ScratchDirectory>("kv330-history");
        m_directory = QString::fromStdString(m_scratch->path().string());
        m_days = std::make_unique<HistoryJournal>(m_scratch->path().string());
        HistoryJournal &j = *m_days;
        j.at(2024, 3, 4, 36000.0);
        j.event(2, Down, 36000.0);
        j.event(1, Down, 36040.0);
        j.event(2, Up, 36040.3);
        j.differential(Kind::Touchpad, Kind::StartingBlock, 36040.3, 36040.0);
        // Taken right after the first differential, before later ones replace the recorder's last
        // measurement. It is the reference for the chart comparison.
        m_firstTakeover = *j.recorder().lastMeasurement();
        j.event(1, Up, 36040.6);
        j.at(2024, 3, 4, 36101.0);
        j.event(1, Down, 36090.0);
        j.event(1, Up, 36100.99);
        j.event(2, Down, 36101.0);
        j.differential(Kind::StartingBlock, Kind::StartSystem, 36100.99, 36101.0);
        j.at(2024, 3, 5, 32410.0);
        j.event(2, Down, 32400.0);
        j.event(2, Up, 32409.94);
        j.event(1, Down, 32410.0);
        j.differential(Kind::Touchpad, Kind::StartingBlock, 32409.94, 32410.0);
        j.at(2024, 3, 5, 32502.5);
        j.differential(Kind::Touchpad, Kind::StartingBlock, 32500.0, 32502.5);
        // Waits up to 30 s for the journal to reach disk, so the window reads complete days.
        QVERIFY(j.flush());
        m_window = makeWindow();
    }
    // Destroys the window before the journal its label sink writes to, and both before their
    // directory is removed.
    void cleanup()
    {
        m_window.reset();
        m_days.reset();
        m_scratch.reset();
    }

    // Loading starts only on show. The ignored -2500 row is hidden by default, so three rows
    // remain, newest day first. Readouts are the size of d in seconds to two places: -60 ms shows
    // 0.06.
    void streamsEveryDayNewestFirst()
    {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("History"));
        QVERIFY(!m_window->isLoaded());
        m_window->show();
        QTRY_VERIFY(m_window->isLoaded());
        QCOMPARE(column(*m_window, HistoryModel::DColumn), QStringList({ "-60", "-10", "+300" }));
        QCOMPARE(column(*m_window, HistoryModel::DateColumn),
                 QStringList({ "2024-03-05", "2024-03-04", "2024-03-04" }));
        QCOMPARE(column(*m_window, HistoryModel::TimeColumn),
                 QStringList({ "09:00:10.000", "10:01:41.000", "10:00:40.300" }));
        QCOMPARE(column(*m_window, HistoryModel::MeasurementColumn),
                 QStringList({ "relay takeover", "start reaction", "relay takeover" }));
        QCOMPARE(column(*m_window, HistoryModel::ReadoutColumn),
                 QStringList({ "0.06", "0.01", "0.30" }));
        QCOMPARE(column(*m_window, HistoryModel::VerdictColumn),
                 QStringList({ "Early", "Early", "Acceptable" }));
        // The text is checked with contains, so only the skipped-line count is fixed here.
        QVERIFY2(statusLabel(*m_window)->text().contains(QStringLiteral("0 lines skipped")),
                 qPrintable(statusLabel(*m_window)->text()));
        // The newest row is current, and the focus is on the table for the keys.
        QCOMPARE(table(*m_window)->currentIndex().row(), 0);
    }

    void tornLinesAreCountedInTheStatus()
    {
        {
            // Appends two bad lines. The first is cut off mid-field. The second has x where
            // well-formed lines carry a number such as 0.000.
            std::ofstream torn(m_scratch->path() / "journal-2024-03-04.csv", std::ios::app);
            torn << "2024-03-04T11:00:00.000+01:00,differential,,,,,,Touchpad,Sta\n";
            torn << "2024-03-04T11:00:01.000+01:00,differential,,,,,,Touchpad,Starting "
                    "Block,x,shown,Early,0.00,,,,,\n";
        }
        m_window = makeWindow();
        m_window->startLoading();
        QTRY_VERIFY(m_window->isLoaded());
        QVERIFY2(statusLabel(*m_window)->text().contains(QStringLiteral("2 lines skipped")),
                 qPrintable(statusLabel(*m_window)->text()));
        // Both bad lines are skipped and counted, while the three good rows still load.
        QCOMPARE(m_window->filterModel().rowCount(), 3);
    }

    void aLongDayIsWholeInTheTableOnceLoadedIsSaid()
    {
        loadAll();
        const int before = m_window->model().rowCount();
        // More rows than several batches hold: the window takes them in over several turns.
        constexpr int Rows = 3 * static_cast<int>(HistoryBatchRows) + 7;
        // Row i is 100 ms after 10:00:00.000; i = 1 gives 10:00:00.100.
        const auto timeOf = [](int i) {
            const int ms = 36'000'000 + i * 100;
            char time[32]; // room for any int, as the compiler checks
            std::snprintf(time, sizeof time, "%02d:%02d:%02d.%03d", ms / 3'600'000,
                          ms / 60'000 % 60, ms / 1000 % 60, ms % 1000);
            return std::string(time);
        };
        {
            // Binary mode keeps the newline bytes exactly as written on every platform.
            std::ofstream day(m_scratch->path() / "journal-2024-03-06.csv", std::ios::binary);
            day << journalHeaderRow() << '\n';
            for (int i = 0; i < Rows; ++i) {
                const int ms = 36'000'000 + i * 100;
                // Pads milliseconds to three digits by cutting the leading 1 off 1000 + ms: 36 000
                // 100 ms gives 36000 + . + 100.
                const std::string seconds
                    = std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1);
                day << "2024-03-06T" << timeOf(i)
                    << "+01:00,differential,,,,,,Touchpad,Starting Block,0.000,shown,"
                       "Acceptable,0.00,UpTime[2],"
                    << seconds << ",DownBurstStart[1]," << seconds << ",\n";
            }
        }
        m_window = makeWindow();
        int rowsWhenLoaded = -1;
        QString statusWhenLoaded;
        // Records the row count and status at the moment loaded is emitted. This proves that every
        // batch is in by then, not merely eventually.
        connect(m_window.get(), &HistoryWindow::loaded, this, [&] {
            rowsWhenLoaded = m_window->model().rowCount();
            statusWhenLoaded = statusLabel(*m_window)->text();
        });
        m_window->show();
        QTRY_VERIFY(m_window->isLoaded());
        QCOMPARE(rowsWhenLoaded, Rows + before);
        QCOMPARE(m_window->model().rowCount(), Rows + before);
        // The shown count comes from the filter model, and the total counts every row, ignored
        // ones included.
        QVERIFY2(statusWhenLoaded.startsWith(
                     QStringLiteral("%1 of %2 measurements shown; 3 journal days read")
                         .arg(m_window->filterModel().rowCount())
                         .arg(Rows + before)),
                 qPrintable(statusWhenLoaded));
        const QStringList times = column(*m_window, HistoryModel::TimeColumn);
        // Newest first: the last line written is the first row.
        QCOMPARE(times.front(), QString::fromStdString(timeOf(Rows - 1)));
        QCOMPARE(times.at(Rows - 1), QString::fromStdString(timeOf(0)));
        QCOMPARE(table(*m_window)->currentIndex().row(), 0);
    }

    // Labels read after their rows (the newest rows of a long day come before the lines that
    // label them): shown, not journaled again, and never over a label the user gave meanwhile.
    void labelsThatComeAfterTheirRowsFillOnlyUnlabelledRows()
    {
        // A bare model with a sink that counts the labels it is asked to journal. No window is
        // involved.
        HistoryModel model;
        int journaled = 0;
        model.setLabelSink([&](const MeasurementKey &, const MeasurementLabels &) { ++journaled; });
        HistoryBatch rows;
        rows.filePath = "journal-2024-03-06.csv";
        for (std::int64_t i = 0; i < 2; ++i) {
            HistoryRow row;
            // Two rows with distinct keys (wallMs 1000 and 999), so the later labels can be
            // matched to each row.
            row.key.wallMs = 1'000 - i;
            rows.rows.push_back(row);
        }
        model.appendBatch(std::move(rows));
        MeasurementLabels edited;
        edited[LabelField::Athlete] = "given meanwhile";
        // A user edit on row 1, which the sink journals once.
        model.setLabels(1, edited);

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        HistoryBatch later;
        later.filePath = "journal-2024-03-06.csv";
        MeasurementLabels read;
        read[LabelField::Athlete] = "from the file";
        // Labels arriving after their rows, in a batch with no rows, aimed at both keys.
        later.laterLabels
            = { { model.history().row(0).key, read }, { model.history().row(1).key, read } };
        model.appendBatch(std::move(later));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0, HistoryModel::columnOf(LabelField::Athlete)).data().toString(),
                 QStringLiteral("from the file"));
        QCOMPARE(model.index(1, HistoryModel::columnOf(LabelField::Athlete)).data().toString(),
                 QStringLiteral("given meanwhile"));
        // Still 1: labels read from a file are shown but not written back to the journal.
        QCOMPARE(journaled, 1);
        QVERIFY(!changed.isEmpty());
    }

    void filtersNarrowTheRows()
    {
        loadAll();
        // The ignored row returns on top, since it is the newest.
        showIgnored(*m_window)->setChecked(true);
        QCOMPARE(column(*m_window, HistoryModel::DColumn),
                 QStringList({ "-2500", "-60", "-10", "+300" }));
        QCOMPARE(column(*m_window, HistoryModel::ShownColumn).first(), QStringLiteral("ignored"));
        verdictFilter(*m_window)->setCurrentIndex(
            verdictFilter(*m_window)->findText(QStringLiteral("Early")));
        QCOMPARE(column(*m_window, HistoryModel::DColumn), QStringList({ "-60", "-10" }));
        kindFilter(*m_window)->setCurrentIndex(
            kindFilter(*m_window)->findText(QStringLiteral("relay takeover")));
        QCOMPARE(column(*m_window, HistoryModel::DColumn), QStringList({ "-60" }));
        kindFilter(*m_window)->setCurrentIndex(0);
        verdictFilter(*m_window)->setCurrentIndex(0);
        // With the upper bound at 2024-03-04, only that day's two rows remain.
        toDate(*m_window)->setDate(QDate(2024, 3, 4));
        QCOMPARE(column(*m_window, HistoryModel::DColumn), QStringList({ "-10", "+300" }));
        fromDate(*m_window)->setDate(QDate(2024, 3, 5));
        // Putting a date edit at its minimumDate lifts that bound, as the rows from 2024-03-05
        // onward show.
        toDate(*m_window)->setDate(toDate(*m_window)->minimumDate());
        QCOMPARE(column(*m_window, HistoryModel::DColumn), QStringList({ "-2500", "-60" }));
        fromDate(*m_window)->setDate(fromDate(*m_window)->minimumDate());

        m_window->model().setLabels(sourceRowOf("+300"), labelsWithAthlete("Ann Berger"));
        // The search matches part of a label regardless of case: berg finds Ann Berger.
        labelSearch(*m_window)->setText(QStringLiteral("berg"));
        QCOMPARE(column(*m_window, HistoryModel::DColumn), QStringList({ "+300" }));
        labelSearch(*m_window)->clear();
        // Four, because the ignored row is still switched on.
        QCOMPARE(m_window->filterModel().rowCount(), 4);
    }

    void labelsEditedFromTheKeyboardSurviveARestart()
    {
        loadAll();
        m_window->show();
        // The window must be active so the key clicks reach the table and the editor gets focus.
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTableView *view = table(*m_window);
        view->setFocus();
        // The start reaction, the second row: down one row, over to the athlete, F2, type.
        view->setCurrentIndex(m_window->filterModel().index(0, 0));
        QTest::keyClick(view, Qt::Key_Down);
        // Moves right from column 0 as many times as AthleteColumn's index, which lands on the
        // athlete column.
        for (int c = 0; c < HistoryModel::AthleteColumn; ++c)
            QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(view->currentIndex().row(), 1);
        QTest::keyClick(view, Qt::Key_F2);
        // F2 opens an inline QLineEdit in the viewport; the next check rules out a separate
        // dialog.
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QCOMPARE(editor->parentWidget(), view->viewport());
        // A comma and quotes test that the label survives the journal's CSV round trip.
        QTest::keyClicks(editor, QStringLiteral("Cleo, \"fast\""));
        QTest::keyClick(editor, Qt::Key_Return);
        // The view commits the editor's text once the key has been handled.
        QTRY_COMPARE(column(*m_window, HistoryModel::AthleteColumn).at(1),
                     QStringLiteral("Cleo, \"fast\""));
        // Edited again: a newer record, and the newest wins.
        const QModelIndex heat = m_window->filterModel().index(1, HistoryModel::HeatColumn);
        // The heat is edited through the filter model, the same path the view uses.
        QVERIFY(m_window->filterModel().setData(heat, QStringLiteral("3")));
        QVERIFY(m_days->flush());

        // Two label records appended to the day they were given on; the measurement's own day
        // is left as it was.
        const std::string measured = readFile("journal-2024-03-04.csv");
        // The measurement's own day still has the ten lines it had before the edits.
        QCOMPARE(std::count(measured.begin(), measured.end(), '\n'), 10);
        const std::string today = readFile("journal-2024-03-05.csv");
        // The journal's clock was last set to 2024-03-05 in init, so that is the day the labels
        // are given on and written to.
        QCOMPARE(QString::fromStdString(today).count(QStringLiteral(",label,")), 2);

        // A new window reads everything back from disk, as on a restart.
        m_window = makeWindow();
        loadAll();
        QCOMPARE(column(*m_window, HistoryModel::AthleteColumn).at(1),
                 QStringLiteral("Cleo, \"fast\""));
        QCOMPARE(column(*m_window, HistoryModel::HeatColumn).at(1), QStringLiteral("3"));
        // The edits did not spread to the neighbouring row.
        QCOMPARE(column(*m_window, HistoryModel::AthleteColumn).at(0), QString());
    }

    void newMeasurementsTakeTheNextLabelsAndTheLegCounts()
    {
        loadAll();
        nextLabel(*m_window, LabelField::Event)->setText(QStringLiteral("4x100 free"));
        nextLabel(*m_window, LabelField::Heat)->setText(QStringLiteral("3"));
        nextLabel(*m_window, LabelField::Lane)->setText(QStringLiteral("4"));
        nextLabel(*m_window, LabelField::Leg)->setText(QStringLiteral("3"));
        std::vector<std::string> lines;
        // Collects each journal line for a differential, which is fed to addJournalLine the way
        // live measurements arrive.
        m_days->journal().setDifferentialListener(
            [&](const std::string &line) { lines.push_back(line); });
        HistoryJournal &j = *m_days;
        // The touch is input 1 down and the release is input 2 up, so d = release - touch; 40000.2
        // - 40000.0 gives +200.
        const auto takeover = [&](double touch, double release) {
            j.at(2024, 3, 5, release);
            j.event(1, Down, touch);
            j.event(2, Up, release);
            j.differential(Kind::Touchpad, Kind::StartingBlock, release, touch);
            m_window->addJournalLine(lines.back());
        };
        takeover(40000.0, 40000.2);
        QCOMPARE(column(*m_window, HistoryModel::DColumn).first(), QStringLiteral("+200"));
        QCOMPARE(column(*m_window, HistoryModel::LegColumn).first(), QStringLiteral("3"));
        // The row took leg 3, and the next leg advanced to 4.
        QCOMPARE(nextLabel(*m_window, LabelField::Leg)->text(), QStringLiteral("4"));
        takeover(40100.0, 40100.1);
        QCOMPARE(column(*m_window, HistoryModel::LegColumn).first(), QStringLiteral("4"));
        QCOMPARE(column(*m_window, HistoryModel::HeatColumn).first(), QStringLiteral("3"));
        // After leg 4 the leg wraps to 1 and the heat goes from 3 to 4.
        QCOMPARE(nextLabel(*m_window, LabelField::Leg)->text(), QStringLiteral("1"));
        QCOMPARE(nextLabel(*m_window, LabelField::Heat)->text(), QStringLiteral("4"));
        // An ignored differential takes no labels and does not count a leg.
        j.at(2024, 3, 5, 40300.0);
        // 40300.0 - 40297.0 gives +3 s, which is ignored.
        j.differential(Kind::Touchpad, Kind::StartingBlock, 40300.0, 40297.0);
        m_window->addJournalLine(lines.back());
        QCOMPARE(nextLabel(*m_window, LabelField::Leg)->text(), QStringLiteral("1"));
        // Five rows: the three visible from before plus the two new takeovers. Both ignored rows
        // stay hidden.
        QCOMPARE(m_window->filterModel().rowCount(), 5);
        // The event label is kept unchanged across measurements; only the heat and leg advance.
        QCOMPARE(column(*m_window, HistoryModel::EventColumn).mid(0, 2),
                 QStringList({ "4x100 free", "4x100 free" }));

        // What the journal got is what the next start reads.
        QVERIFY(m_days->flush());
        m_window = makeWindow();
        loadAll();
        // Third row is the older -60 takeover, which never had a leg.
        QCOMPARE(column(*m_window, HistoryModel::LegColumn).mid(0, 3),
                 QStringList({ "4", "3", "" }));
        QCOMPARE(column(*m_window, HistoryModel::LaneColumn).first(), QStringLiteral("4"));
    }

    // Next labels typed by hand outlive the window (and so the program); while the meet
    // gives a measurement its labels, the Next labels neither label it nor count on.
    void nextLabelsAreKeptAndTheMeetsLabelsComeFirst()
    {
        // The file lives in the scratch directory, so it is removed with it.
        const QString kept
            = QString::fromStdString((m_scratch->path() / "next-labels.txt").string());
        loadAll();
        m_window->keepNextLabelsIn(kept);
        // Typed rather than set, so the characters ;, = and % go through the normal editing path
        // into the kept file.
        QTest::keyClicks(nextLabel(*m_window, LabelField::Athlete), QStringLiteral("Ann; =100%"));
        nextLabel(*m_window, LabelField::Leg)->setText(QStringLiteral("2"));
        // QTRY because the file is written only some time after the edit.
        QTRY_VERIFY(QFile::exists(kept));
        m_window = makeWindow();
        m_window->keepNextLabelsIn(kept);
        QCOMPARE(nextLabel(*m_window, LabelField::Athlete)->text(), QStringLiteral("Ann; =100%"));
        QCOMPARE(nextLabel(*m_window, LabelField::Leg)->text(), QStringLiteral("2"));

        loadAll();
        std::vector<std::string> lines;
        m_days->journal().setDifferentialListener(
            [&](const std::string &line) { lines.push_back(line); });
        MeasurementKind asked = MeasurementKind::Other;
        // The meet source sees each new row and its kind before any labels are chosen.
        m_window->setMeetLabelSource(
            [&](const HistoryRow &row) -> std::optional<MeasurementLabels> {
                asked = row.kind();
                MeasurementLabels meet;
                meet[LabelField::Event] = "2";
                meet[LabelField::Athlete] = "Ben Jansen";
                return meet;
            });
        HistoryJournal &j = *m_days;
        j.at(2024, 3, 5, 40000.2);
        j.differential(Kind::Touchpad, Kind::StartingBlock, 40000.2, 40000.0);
        m_window->addJournalLine(lines.back());
        QCOMPARE(asked, MeasurementKind::RelayTakeover);
        QCOMPARE(column(*m_window, HistoryModel::AthleteColumn).first(),
                 QStringLiteral("Ben Jansen"));
        // The meet gave no leg, and the Next leg is neither used nor counted on: it stays 2.
        QCOMPARE(column(*m_window, HistoryModel::LegColumn).first(), QString());
        QCOMPARE(nextLabel(*m_window, LabelField::Leg)->text(), QStringLiteral("2"));
        // No labels from the meet (no start list): the Next labels as ever.
        m_window->setMeetLabelSource(
            [](const HistoryRow &) { return std::optional<MeasurementLabels>(); });
        j.at(2024, 3, 5, 40100.2);
        j.differential(Kind::Touchpad, Kind::StartingBlock, 40100.2, 40100.0);
        m_window->addJournalLine(lines.back());
        QCOMPARE(column(*m_window, HistoryModel::AthleteColumn).first(),
                 QStringLiteral("Ann; =100%"));
        QCOMPARE(nextLabel(*m_window, LabelField::Leg)->text(), QStringLiteral("3"));
    }

    void selectedPastRowShowsItsTimelineAsDrawnLive()
    {
        loadAll();
        // Shown row 2 is the oldest: the +300 takeover captured in m_firstTakeover.
        table(*m_window)->setCurrentIndex(m_window->filterModel().index(2, 0));
        // The chart fills in only after the journal evidence has been replayed, hence the wait.
        QTRY_VERIFY(m_window->chart()->measurement());
        const auto &shown = m_window->chart()->measurement();
        const ExchangeMeasurement &live = m_firstTakeover;
        QCOMPARE(shown->d, live.d);
        QCOMPARE(shown->firstTime, live.firstTime);
        QCOMPARE(shown->secondTime, live.secondTime);
        QCOMPARE(shown->threshold, live.threshold);
        QVERIFY(shown->rule && live.rule);
        QCOMPARE(shown->rule->first.input, 2);
        QVERIFY(shown->shown);
        QCOMPARE(QString::fromStdString(shown->shown->text), QStringLiteral("0.30"));
        QCOMPARE(shown->shown->verdict, live.shown->verdict);
        // Events are indexed by input number, so inputs 1 and 2 are compared and index 0 is not.
        for (int input = 1; input <= 2; ++input) {
            const auto &a = shown->events[static_cast<std::size_t>(input)];
            const auto &b = live.events[static_cast<std::size_t>(input)];
            QCOMPARE(a.size(), b.size());
            for (std::size_t i = 0; i < a.size(); ++i) {
                QCOMPARE(a[i].kind, b[i].kind);
                QCOMPARE(a[i].clockTime, b[i].clockTime);
            }
        }
        // The same pixels as the live chart of that measurement.
        TimelineChart liveChart;
        // Both charts get one size of at least 700 x 300, so the pixel comparison covers a full
        // drawing.
        liveChart.resize(m_window->chart()->size().expandedTo(QSize(700, 300)));
        m_window->chart()->resize(liveChart.size());
        liveChart.setMeasurement(live);
        QCOMPARE(m_window->chart()->renderImage(), liveChart.renderImage());

        // Another row, another measurement; the early takeover of the next day.
        table(*m_window)->setCurrentIndex(m_window->filterModel().index(0, 0));
        QTRY_VERIFY(m_window->chart()->measurement());
        // d between the whole milliseconds of its two times, as the core took it.
        QCOMPARE(m_window->chart()->measurement()->d, -0.06);
        // Input 2's down and up on the next day.
        QCOMPARE(m_window->chart()->measurement()->events[2].size(), std::size_t { 2 });
    }

    // A large day takes a while to replay: the window goes on meanwhile, and a newer choice of
    // row supersedes the replays of the rows chosen before it.
    void evidenceIsReplayedBesideTheWindowThread()
    {
        loadAll();
        // Holds each replay until released, so the test controls when results can arrive.
        ReplayGate gate;
        // Whatever happens, no replay waits on the gate once it is gone.
        const auto letGo = qScopeGuard([&] {
            gate.release(std::numeric_limits<int>::max());
            m_window.reset();
        });
        m_window->setEvidenceReplay(gate.replay());
        table(*m_window)->setCurrentIndex(m_window->filterModel().index(2, 0));
        // The choice has returned while its replay waits on another thread.
        QVERIFY(gate.waitUntilStarted(1));
        QCOMPARE(gate.finished(), 0);
        // The replay runs off the test's thread, while the selection change has already returned.
        QVERIFY(gate.thread(0) != std::this_thread::get_id());
        QVERIFY(!m_window->chart()->measurement());

        // Rows 1 and 0 are chosen while row 2's replay is still held.
        table(*m_window)->setCurrentIndex(m_window->filterModel().index(1, 0));
        table(*m_window)->setCurrentIndex(m_window->filterModel().index(0, 0));
        gate.release(1);
        // The row chosen in between is never replayed; the first row's result, if it were
        // sent, is here by the time the newest row's replay has started.
        QVERIFY(gate.waitUntilStarted(2));
        // The second call started is for row 0, so row 1's replay was skipped.
        QCOMPARE(gate.key(1), keyOfRow(0));
        // Delivers any result posted by the first replay. The chart stays empty because a newer
        // choice superseded it.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!m_window->chart()->measurement());

        gate.release(2);
        QTRY_VERIFY(m_window->chart()->measurement());
        QCOMPARE(m_window->chart()->measurement()->d, -0.06);
        // Exactly two replays ran for three choices.
        QCOMPARE(gate.started(), 2);
    }

    // A measurement that has just come is not in its file until the journal writes it: its
    // evidence is read again when the journal says so, not polled for.
    void newMeasurementsEvidenceIsShownOnceTheJournalHasWrittenIt()
    {
        loadAll();
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        m_window.reset();
        // Replaces the journal with one whose write hook blocks for up to 10 s until open is set.
        // The window is dropped first and rebuilt on the new journal below.
        m_days = std::make_unique<HistoryJournal>(
            m_scratch->path().string(), [&](const std::string &) {
                std::unique_lock lock(mutex);
                opened.wait_for(lock, std::chrono::seconds(10), [&] { return open; });
                return 0;
            });
        // Opens the hook first so no write stays blocked, then destroys the window before the
        // journal it follows.
        const auto letGo = qScopeGuard([&] {
            {
                std::lock_guard lock(mutex);
                open = true;
            }
            opened.notify_all();
            m_window.reset();
            m_days.reset();
        });
        m_window = makeWindow();
        loadAll();
        // Tells the window when the journal has written, which is the signal it uses to replay
        // again.
        m_window->followJournal(m_days->journal());
        ReplayGate replays;
        // Lets every replay run at once; the gate here only counts calls.
        replays.release(std::numeric_limits<int>::max());
        m_window->setEvidenceReplay(replays.replay());
        std::vector<std::string> lines;
        m_days->journal().setDifferentialListener(
            [&](const std::string &line) { lines.push_back(line); });

        HistoryJournal &j = *m_days;
        j.at(2024, 3, 5, 40000.2);
        j.event(1, Down, 40000.0);
        j.event(2, Up, 40000.2);
        j.differential(Kind::Touchpad, Kind::StartingBlock, 40000.2, 40000.0);
        m_window->addJournalLine(lines.back());
        // A new measurement becomes the current row, which starts its replay.
        QCOMPARE(table(*m_window)->currentIndex().row(), 0);
        // Read while the journal's writer is held: not there yet, and nothing is shown.
        QVERIFY(replays.waitUntilFinished(1));
        QCoreApplication::sendPostedEvents();
        QVERIFY(!m_window->chart()->measurement());
        QCOMPARE(replays.started(), 1);

        {
            // Opening the hook lets the journal write. The window then replays a second time and
            // shows d = 0.2 s.
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
        QTRY_VERIFY(m_window->chart()->measurement());
        QCOMPARE(m_window->chart()->measurement()->d, 0.2);
        QCOMPARE(replays.started(), 2);
    }

    void coachSummaryAndTrendFollowTheFilters()
    {
        loadAll();
        // Two rows labelled Ann: +300 acceptable and -60 early.
        m_window->model().setLabels(sourceRowOf("+300"), labelsWithAthlete("Ann"));
        m_window->model().setLabels(sourceRowOf("-60"), labelsWithAthlete("Ann"));
        m_window->tabs()->setCurrentWidget(m_window->summary());
        // The summary is computed after its tab is shown, hence QTRY.
        QTRY_COMPARE(m_window->summary()->lines().size(), std::size_t { 2 });
        const SummaryLine &ann = m_window->summary()->lines()[1];
        QCOMPARE(QString::fromStdString(ann.group), QStringLiteral("Ann"));
        QCOMPARE(ann.count, std::size_t { 2 });
        QCOMPARE(ann.early, std::size_t { 1 });
        // Selecting Ann's line fills the trend with that group's rows.
        m_window->summary()->table()->setCurrentCell(1, 0);
        const TrendData &trend = m_window->summary()->trend()->trendData();
        QCOMPARE(trend.points.size(), std::size_t { 2 });
        // Oldest first, so the +300 takeover leads.
        QCOMPARE(trend.points.front().dMs, 300); // oldest first
        QCOMPARE(trend.thresholdsMs, std::vector<int> { -39 });

        verdictFilter(*m_window)->setCurrentIndex(
            verdictFilter(*m_window)->findText(QStringLiteral("Early")));
        // Under the Early filter only Ann's -60 row counts.
        QTRY_COMPARE(m_window->summary()->lines().size(), std::size_t { 2 });
        QTRY_COMPARE(m_window->summary()->lines()[1].count, std::size_t { 1 });
    }

    void everyControlHasAnAccessibleName()
    {
        loadAll();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // A widget counts as named if it has an accessible name, or if it is a button with visible
        // text.
        const auto named = [](QWidget *widget) {
            if (!widget->accessibleName().isEmpty())
                return true;
            const auto *button = qobject_cast<QAbstractButton *>(widget);
            return button && !button->text().isEmpty();
        };
        int checked = 0;
        for (QWidget *widget : m_window->findChildren<QWidget *>()) {
            // Only controls that can take focus and are visible inside the window are checked.
            if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(m_window.get()))
                continue;
            // The inner parts of a compound control take their name from it.
            QWidget *owner = widget->parentWidget();
            if (qobject_cast<QAbstractSpinBox *>(owner) || qobject_cast<QComboBox *>(owner)
                || qobject_cast<QTabWidget *>(owner) || qobject_cast<QAbstractItemView *>(owner)
                || qobject_cast<QAbstractScrollArea *>(owner) || qobject_cast<QTabBar *>(widget))
                continue;
            ++checked;
            QVERIFY2(
                named(widget),
                qPrintable(widget->metaObject()->className() + QStringLiteral(" without a name")));
        }
        // A floor on the number checked, so the loop cannot pass by skipping everything.
        QVERIFY(checked >= 18);
    }

    void searchClearsWithItsButton()
    {
        loadAll();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QLineEdit *search = nullptr;
        for (QLineEdit *edit : m_window->findChildren<QLineEdit *>()) {
            // The search box and its clear button are found by their accessible names, which the
            // test above also relies on.
            if (edit->accessibleName() == QLatin1String("Search labels"))
                search = edit;
        }
        QVERIFY(search);
        QTest::keyClicks(search, QStringLiteral("relay"));
        QToolButton *clear = nullptr;
        for (QToolButton *button : search->findChildren<QToolButton *>()) {
            if (button->accessibleName() == QLatin1String("Clear the search"))
                clear = button;
        }
        QVERIFY(clear);
        // The clear button appears only once the box holds text.
        QTRY_VERIFY(clear->isVisible());
        QTest::mouseClick(clear, Qt::LeftButton);
        QVERIFY(search->text().isEmpty());
    }

    void exportsTheShownRowsAsCsvAndPdf()
    {
        loadAll();
        // A label starting with = shows how exported cells beginning with = are written.
        m_window->model().setLabels(sourceRowOf("-60"), labelsWithAthlete("=Ann"));
        kindFilter(*m_window)->setCurrentIndex(
            kindFilter(*m_window)->findText(QStringLiteral("relay takeover")));
        const QString csv = m_directory + QStringLiteral("/out.csv");
        QCOMPARE(m_window->exportCsv(csv), QString());
        // Lines end in CRLF; the header plus the two relay takeovers give three lines.
        const QStringList lines = readText(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // In the CSV the label is written with a leading apostrophe.
        QVERIFY2(lines[1].contains(QStringLiteral(",relay takeover,-60,0.06,Early,shown,"))
                     && lines[1].contains(QStringLiteral(",'=Ann,")),
                 qPrintable(lines[1]));
        // A positive d is written without a plus sign in the CSV.
        QVERIFY(lines[2].contains(QStringLiteral(",+300,")) == false);
        QVERIFY(lines[2].contains(QStringLiteral(",300,0.30,Acceptable,")));

        // All three measurements in the report: a page of table and timelines, and one more.
        kindFilter(*m_window)->setCurrentIndex(0);
        const QString pdf = m_directory + QStringLiteral("/report.pdf");
        QCOMPARE(m_window->exportPdf(pdf), QString());
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        // Skipped when pdftotext is missing; the PDF was still written above.
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed: tools/install-build-deps");
        QProcess process;
        process.start(pdftotext, { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        // pdftotext separates pages with form feeds.
        const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        // Three measurements make two pages: one of table and timelines, and one more.
        QCOMPARE(pages.size(), 2);
        QVERIFY2(pages[0].contains(QStringLiteral("Heat report")), qPrintable(pages[0]));
        QVERIFY(pages[0].contains(QStringLiteral("2024-03-04 to 2024-03-05")));
        QVERIFY(pages[0].contains(QStringLiteral("Touchpad / Starting Block")));
        // The PDF shows the label as given, without the apostrophe.
        QVERIFY(pages[0].contains(QStringLiteral("=Ann")));
        QVERIFY(pages[0].contains(QStringLiteral("d = -0.060 s")));
        QVERIFY(pages[0].contains(QStringLiteral("Page 1")));
        QVERIFY(pages[0].contains(QStringLiteral("start reaction")));
        QVERIFY(pages[1].contains(QStringLiteral("Page 2")));
        QVERIFY2(pages.back().contains(QStringLiteral("Signature of the official")),
                 qPrintable(pages.back()));

        // An unwritable place is named with its reason, and nothing is left behind.
        const QString nowhere = m_directory + QStringLiteral("/missing/report.pdf");
        // The error starts with the path it could not write.
        QVERIFY(m_window->exportPdf(nowhere).startsWith(nowhere));
        QVERIFY(!QFile::exists(nowhere));
    }

    // A full disk, a pipe or a link in the report's place: the older report is never lost.
    void pdfExportKeepsTheOlderReportOrReplacesItWhole_data()
    {
        // Adds one row per kind of target and disk state, with the reason expected if the export
        // fails.
        kv::test::addExportTargetRows(QStringLiteral("report"));
    }
    void pdfExportKeepsTheOlderReportOrReplacesItWhole()
    {
        using kv::test::TargetKind;
        QFETCH(TargetKind, kind);
        QFETCH(bool, diskFull);
        QFETCH(QString, reason);
        loadAll();
        const std::filesystem::path folder = m_scratch->path() / "exports";
        std::filesystem::create_directory(folder);
        kv::test::PreparedTarget target;
        kv::test::prepareTarget(target, kind, folder, "report.pdf");
        const std::vector<std::string> before = kv::test::folderEntries(folder);
        const QString path = QString::fromStdString(target.path.string());

        QString error;
        {
            // The size limit stays in force only while this scope runs the export.
            std::optional<kv::test::FileSizeLimit> smallDisk;
            if (diskFull)
                smallDisk.emplace(4096);
            error = m_window->exportPdf(path);
        }

        if (kind == TargetKind::LinkToFile)
            QVERIFY2(std::filesystem::is_symlink(target.path), "the link was not kept");
        if (kind == TargetKind::Fifo)
            QVERIFY2(std::filesystem::is_fifo(target.path), "the pipe was not kept");
        if (reason.isEmpty()) {
            QCOMPARE(error, QString());
            // On success the target holds a complete PDF, which starts with the %PDF- header.
            QVERIFY(kv::test::fileBytes(target.file).starts_with("%PDF-"));
            return;
        }
        // A failure is reported on one line as path: reason.
        QVERIFY2(error.startsWith(path + QStringLiteral(": ")) && error.contains(reason)
                     && !error.contains(QLatin1Char('\n')),
                 qPrintable(error));
        // Nothing new beside it, and the older report's bytes as they were.
        QCOMPARE(kv::test::folderEntries(folder), before);
        // For a regular file, or a link to one, the older bytes are intact.
        if (kind == TargetKind::RegularFile || kind == TargetKind::LinkToFile)
            QCOMPARE(kv::test::fileBytes(target.file), std::string(kv::test::OldExportBytes));
    }

    // The export status line gives the whole reason, for both exports.
    void exportStatusSaysWhyAPipeIsNotReplaced()
    {
        loadAll();
        const std::filesystem::path folder = m_scratch->path() / "exports";
        std::filesystem::create_directory(folder);
        // The same pipe case is run for the CSV export and the PDF export.
        for (const QString &what : { QStringLiteral("CSV"), QStringLiteral("PDF") }) {
            kv::test::PreparedTarget pipe;
            kv::test::prepareTarget(pipe, kv::test::TargetKind::Fifo, folder,
                                    what == QStringLiteral("CSV") ? "out.csv" : "out.pdf");
            const QString path = QString::fromStdString(pipe.path.string());
            if (what == QStringLiteral("CSV"))
                m_window->exportCsvTo(path);
            else
                m_window->exportPdfTo(path);
            // The status line gives the whole reason for not writing, with the path, for either
            // export.
            QCOMPARE(exportStatus(*m_window)->text(),
                     QStringLiteral("%1 not written: %2: is a named pipe, not a regular file; it "
                                    "is left as it is")
                         .arg(what, path));
            QVERIFY(std::filesystem::is_fifo(pipe.path));
        }
    }

private:
    // The label sink calls m_days through this at call time, so it writes to whichever journal
    // m_days holds then, including a replacement.
    std::unique_ptr<HistoryWindow> makeWindow()
    {
        return std::make_unique<HistoryWindow>(
            m_directory, [this](const MeasurementKey &key, const MeasurementLabels &labels) {
                m_days->journal().appendLabels(key, labels);
            });
    }

    // Starts loading and waits until the window reports it has finished.
    void loadAll()
    {
        m_window->startLoading();
        QTRY_VERIFY(m_window->isLoaded());
    }

    // Maps a shown row back through the filter to its source row, then reads that row's
    // measurement key.
    MeasurementKey keyOfRow(int shownRow)
    {
        const QModelIndex index = m_window->filterModel().index(shownRow, 0);
        const auto source
            = static_cast<std::size_t>(m_window->filterModel().mapToSource(index).row());
        return m_window->model().history().row(source).key;
    }

    // Linear search of the source model by D text; returns -1 when no row matches.
    int sourceRowOf(const char *d)
    {
        for (int row = 0; row < m_window->model().rowCount(); ++row) {
            if (m_window->model().index(row, HistoryModel::DColumn).data().toString()
                == QLatin1String(d))
                return row;
        }
        return -1;
    }

    static MeasurementLabels labelsWithAthlete(const char *name)
    {
        MeasurementLabels labels;
        labels[LabelField::Athlete] = name;
        return labels;
    }

    // Reads the whole file as raw bytes, so newline counts are not altered by text translation.
    std::string readFile(const char *name) const
    {
        std::ifstream in(m_scratch->path() / name, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    // Declared so that, in reverse order of destruction, the window goes before the journal and
    // the journal before the scratch directory, matching cleanup.
    std::unique_ptr<ScratchDirectory> m_scratch;
    QString m_directory;
    std::unique_ptr<HistoryJournal> m_days;
    ExchangeMeasurement m_firstTakeover;
    std::unique_ptr<HistoryWindow> m_window;
};

QTEST_MAIN(HistoryWindowTest)
#include "historywindow_test.moc"
