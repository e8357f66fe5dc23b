// The event log grid: header, cells, row count, current row, no editing, core adapter.
#include "ui/measuring/loggridmodel.h"

#include "core/timingcore.h"
#include "tests/common/settableclock.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <string>

using namespace kv;

namespace {

// Records the keys that reach the window around the grid.
class KeyWindow final : public QWidget
{
public:
    // The key codes of presses that reach this window, in order. They show which keys the grid
    // view passes on to its parent.
    QList<int> keys;

protected:
    // A press arrives here only when the child view leaves it unhandled and Qt propagates it to
    // the parent.
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

// Counts the queued calls that reach the object it watches.
class QueuedCallCounter final : public QObject
{
public:
    int calls = 0;

protected:
    // QEvent::MetaCall is the event Qt posts for a queued slot or invokeMethod call. Returning the
    // base result lets the event go on to be delivered normally.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++calls;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// std::string must be declared as a metatype to serve as a QTest data column and as a QFETCH type.
Q_DECLARE_METATYPE(std::string)

class LogGridTest final : public QObject
{
    Q_OBJECT

private slots:
    // gridRowCount counts the header as grid row 0, so 2 means the header plus one empty row. The
    // Qt model's rowCount leaves the header out and reports 1.
    void startsWithHeaderAndOneEmptyRow()
    {
        kv::LogGridModel model;
        QCOMPARE(model.gridRowCount(), 2);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.columnCount(), 3);
        const char *const header[] = { "Time", "Down", "Up" };
        for (int column = 0; column < 3; ++column) {
            QCOMPARE(model.cellText(column, 0), std::string(header[column]));
            QCOMPARE(model.headerData(column, Qt::Horizontal).toString(),
                     QString::fromLatin1(header[column]));
            QCOMPARE(model.cellText(column, 1), std::string());
        }
    }

    // Writing to grid row 0 emits headerDataChanged exactly once. The new header text then reads
    // back the same through both headerData and cellText.
    void headerRowIsWritable()
    {
        kv::LogGridModel model;
        QSignalSpy spy(&model, &QAbstractItemModel::headerDataChanged);
        model.setCellText(2, 0, "Release");
        QCOMPARE(spy.count(), 1);
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Release"));
        QCOMPARE(model.cellText(2, 0), std::string("Release"));
        // Writing the header leaves the data rows alone.
        QCOMPARE(model.gridRowCount(), 2);
    }

    // compact says whether the model keeps the text without a side table entry. In the compact
    // rows, column 0 holds a time in the form HH:MM:SS.mmm with hours 00 to 23, columns 1 and 2
    // hold the mark "1", and any column holds the empty string. Every other text goes to the side
    // table, including well-formed text in the wrong column.
    void cellsRoundTrip_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<std::string>("text");
        QTest::addColumn<bool>("compact");

        QTest::newRow("time 7 ms") << 0 << std::string("09:05:03.007") << true;
        QTest::newRow("time 50 ms") << 0 << std::string("09:05:03.050") << true;
        QTest::newRow("time 500 ms") << 0 << std::string("09:05:03.500") << true;
        QTest::newRow("midnight") << 0 << std::string("00:00:00.000") << true;
        QTest::newRow("last ms of day") << 0 << std::string("23:59:59.999") << true;
        // Two digits of milliseconds are not what the recorder writes: kept as they are.
        QTest::newRow("2-digit ms") << 0 << std::string("09:05:03.07") << false;
        QTest::newRow("2-digit 50 ms") << 0 << std::string("09:05:03.50") << false;
        QTest::newRow("hour 24") << 0 << std::string("24:00:00.000") << false;
        QTest::newRow("leap second") << 0 << std::string("23:59:60.000") << false;
        QTest::newRow("one-digit hour") << 0 << std::string("9:05:03.007") << false;
        QTest::newRow("other separator") << 0 << std::string("09.05.03.007") << false;
        QTest::newRow("leading blank") << 0 << std::string(" 09:05:03.007") << false;
        QTest::newRow("four-digit ms") << 0 << std::string("09:05:03.1234") << false;
        QTest::newRow("mark in time column") << 0 << std::string("1") << false;
        QTest::newRow("down mark") << 1 << std::string("1") << true;
        QTest::newRow("up mark") << 2 << std::string("1") << true;
        QTest::newRow("empty") << 1 << std::string() << true;
        QTest::newRow("zero mark") << 1 << std::string("0") << false;
        QTest::newRow("double mark") << 2 << std::string("11") << false;
        QTest::newRow("blank mark") << 2 << std::string(" 1") << false;
        QTest::newRow("time in mark column") << 1 << std::string("09:05:03.007") << false;
        QTest::newRow("unicode") << 2 << std::string("Zeit \xE2\x9C\x93") << false;
        // The length argument keeps the embedded nul; building from the char pointer alone would
        // stop at it.
        QTest::newRow("embedded nul") << 0 << std::string("a\0b", 3) << false;
        QTest::newRow("invalid utf-8") << 1 << std::string("\xFF\xFE") << false;
        QTest::newRow("long") << 0 << std::string(1000, 'x') << false;
    }

    // Grid row 2 of a four-row grid is written. Model rows skip the header, so the dataChanged
    // index is model row 2 - 1 = 1 in the same column.
    void cellsRoundTrip()
    {
        QFETCH(int, column);
        QFETCH(std::string, text);
        QFETCH(bool, compact);

        kv::LogGridModel model;
        model.setGridRowCount(4);
        QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
        model.setCellText(column, 2, text);
        QCOMPARE(model.cellText(column, 2), text);
        QCOMPARE(model.sideTableSize(), compact ? 0u : 1u);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toModelIndex(), model.index(1, column));
        // Neighbouring cells and rows stay empty.
        for (int other = 0; other < 3; ++other) {
            if (other != column)
                QCOMPARE(model.cellText(other, 2), std::string());
            QCOMPARE(model.cellText(other, 1), std::string());
            QCOMPARE(model.cellText(other, 3), std::string());
        }

        // A compact text written over it clears the side entry again.
        const std::string plain = column == 0 ? "12:00:00.000" : "1";
        model.setCellText(column, 2, plain);
        QCOMPARE(model.cellText(column, 2), plain);
        QCOMPARE(model.sideTableSize(), 0u);
    }

    // The display role returns the stored bytes decoded as UTF-8. The edit role returns an invalid
    // QVariant, so the model offers nothing to edit.
    void shownTextIsTheCellText()
    {
        kv::LogGridModel model;
        model.setCellText(0, 1, "09:05:03.500");
        model.setCellText(2, 1, "Zeit \xE2\x9C\x93");
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("09:05:03.500"));
        QCOMPARE(model.data(model.index(0, 2)).toString(), QString::fromUtf8("Zeit \xE2\x9C\x93"));
        QVERIFY(!model.data(model.index(0, 0), Qt::EditRole).isValid());
    }

    // A model built with "." as its time separator treats dotted times as compact and sends colon
    // times to the side table, so the separator belongs to each model.
    void timeSeparatorIsKeptPerGrid()
    {
        kv::LogGridModel model(nullptr, ".");
        model.setCellText(0, 1, "09.05.03.007");
        QCOMPARE(model.cellText(0, 1), std::string("09.05.03.007"));
        QCOMPARE(model.sideTableSize(), 0u);
        model.setCellText(0, 1, "09:05:03.007");
        QCOMPARE(model.cellText(0, 1), std::string("09:05:03.007"));
        QCOMPARE(model.sideTableSize(), 1u);
    }

    // Growing from 2 to 3 grid rows inserts one model row. The rowsInserted arguments are parent,
    // first and last, so both first and last are 1. Shrinking back drops the row together with its
    // side entry, and growing again shows empty cells, not the old text. No model reset is
    // emitted; every change goes through insert and remove signals.
    void rowCountGrowsAndShrinks()
    {
        kv::LogGridModel model;
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        model.setGridRowCount(3);
        QCOMPARE(model.gridRowCount(), 3);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 1);
        QCOMPARE(inserted.at(0).at(2).toInt(), 1);

        model.setCellText(1, 2, "odd");
        model.setCellText(0, 2, "10:00:00.000");
        model.setGridRowCount(2);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(model.sideTableSize(), 0u);
        model.setGridRowCount(3);
        QCOMPARE(model.cellText(0, 2), std::string());
        QCOMPARE(model.cellText(1, 2), std::string());

        // The header row always stays.
        model.setGridRowCount(0);
        // A request for 0 rows leaves 1 grid row, the header, and 0 model rows.
        QCOMPARE(model.gridRowCount(), 1);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.cellText(0, 0), std::string("Time"));
        QCOMPARE(reset.count(), 0);

        // Cells outside the grid are neither stored nor read.
        model.setCellText(0, 5, "10:00:00.000");
        model.setCellText(3, 0, "x");
        model.setCellText(-1, 0, "x");
        QCOMPARE(model.cellText(0, 5), std::string());
        QCOMPARE(model.cellText(3, 0), std::string());
        QCOMPARE(model.gridRowCount(), 1);
    }

    // Besides the flags, the test tries a double click, typing, Return and F2 on a data row, and
    // expects the text and the row count to stay as they were.
    void notEditable()
    {
        kv::LogGridView view;
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        kv::LogGridModel &model = view.gridModel();
        model.setCellText(0, 1, "09:05:03.007");
        for (int column = 0; column < 3; ++column)
            QVERIFY(!(model.flags(model.index(0, column)) & Qt::ItemIsEditable));

        // gridRowRect takes a grid row, so row 1 is the first data row.
        const QPoint cell = view.gridRowRect(1).center();
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, cell);
        QTest::keyClicks(&view, "xyz");
        QTest::keyClick(&view, Qt::Key_Return);
        QTest::keyClick(&view, Qt::Key_F2);
        QCOMPARE(model.cellText(0, 1), std::string("09:05:03.007"));
        QCOMPARE(model.gridRowCount(), 2);
    }

    // rows counts the header. target is a grid row, and expected is the current row read back.
    // Target 0, the header, clears the current row to -1, and so does target 10 in a 10-row grid,
    // whose grid rows run from 0 to 9.
    void currentRowIsSelectedAndScrolledIntoView_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("expected");
        QTest::newRow("last of many") << 1000 << 999 << 999;
        QTest::newRow("middle") << 1000 << 500 << 500;
        QTest::newRow("first") << 1000 << 1 << 1;
        QTest::newRow("header clears") << 1000 << 0 << -1;
        QTest::newRow("beyond clears") << 10 << 10 << -1;
    }

    void currentRowIsSelectedAndScrolledIntoView()
    {
        QFETCH(int, rows);
        QFETCH(int, target);
        QFETCH(int, expected);

        kv::LogGridView view;
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.gridModel().setGridRowCount(rows);
        // The view first moves to the middle row, so each target starts from a real selection and
        // a clearing target has something to clear.
        view.setCurrentGridRow(rows / 2);
        view.setCurrentGridRow(target);
        QCOMPARE(view.currentGridRow(), expected);
        if (expected < 1)
            return;

        const QRect rect = view.gridRowRect(expected);
        QVERIFY(!rect.isEmpty());
        // The header row takes the first rowHeight pixels of the viewport, so a row visible
        // beneath it starts at or below that height.
        QVERIFY(rect.top() >= view.rowHeight()); // below the fixed header
        QVERIFY(rect.bottom() < view.viewport()->height());
        // Hit-testing the centre of the row's rectangle must give the same grid row back.
        QCOMPARE(view.gridRowAt(rect.center()), expected);

        // The current row is painted highlighted; the header stays at the top.
        const QImage image = view.viewport()->grab().toImage();
        // This point sits in the middle of the Up column, which no row has text in. Its pixel
        // shows only the row background.
        const QPoint inEmptyUpColumn(2 * view.columnWidth() + view.columnWidth() / 2,
                                     rect.center().y());
        QCOMPARE(image.pixelColor(inEmptyUpColumn), view.palette().color(QPalette::Highlight));
        // Half a row height down lies inside the header row. It keeps the Button colour even after
        // the view has scrolled.
        QCOMPARE(image.pixelColor(QPoint(inEmptyUpColumn.x() + 30, view.rowHeight() / 2)),
                 view.palette().color(QPalette::Button));
    }

    // Each pass appends a row through the adapter and makes it current. After 50 rows in a
    // 200-pixel view, the view must have scrolled past row 1 and the bar must sit at its maximum.
    void appendKeepsTheNewRowInView()
    {
        kv::LogGridView view;
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        kv::LogGridAdapter grid(view);
        for (int i = 0; i < 50; ++i) {
            grid.setRowCount(grid.rowCount() + 1);
            grid.setCurrentRow(grid.rowCount() - 1);
            QVERIFY(!view.gridRowRect(grid.rowCount() - 1).isEmpty());
        }
        QVERIFY(view.topGridRow() > 1);
        QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    }

    // A flood appends a row per edge: the scroll area must not queue a call per row (each
    // one a turn of the window's loop), and the bar still ends at the newest row, shown once
    // the rows no longer fit.
    void appendingRowsQueuesNoCallPerRow()
    {
        kv::LogGridView view;
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        kv::LogGridAdapter grid(view);
        QScrollBar *bar = view.verticalScrollBar();
        // The header and one empty row fit in 200 pixels, so the bar starts hidden.
        QVERIFY(!bar->isVisible());

        // The filter counts queued calls posted to the view itself. sendPostedEvents delivers them
        // before the count is checked, so a queued call per row would show about 2000 against the
        // limit of 2.
        QueuedCallCounter counter;
        view.installEventFilter(&counter);
        constexpr int Rows = 2000;
        for (int i = 0; i < Rows; ++i) {
            grid.setRowCount(grid.rowCount() + 1);
            grid.setCurrentRow(grid.rowCount() - 1);
        }
        QCoreApplication::sendPostedEvents();
        QVERIFY2(counter.calls <= 2, qPrintable(QString::number(counter.calls)));

        QVERIFY(bar->isVisible());
        // The range ends at the model's rows minus the rows that fit whole, so the value at
        // maximum leaves the newest rows on screen.
        QCOMPARE(bar->maximum(), view.gridModel().rowCount() - view.fullyVisibleRows());
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(!view.gridRowRect(grid.rowCount() - 1).isEmpty());

        // Fewer rows again: the bar goes with them.
        view.gridModel().setGridRowCount(3);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(bar->maximum(), 0);
        QCOMPARE(bar->value(), 0);
        QVERIFY(!bar->isVisible());
    }

    // The view is the window's child, so any key the view leaves unhandled lands in window.keys.
    // The navigation keys must all stay with the view.
    void mouseAndKeysMoveTheCurrentRow()
    {
        KeyWindow window;
        auto *view = new kv::LogGridView(&window);
        window.resize(300, 200);
        view->resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        view->gridModel().setGridRowCount(100);
        view->setFocus();

        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->gridRowRect(3).center());
        QCOMPARE(view->currentGridRow(), 3);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->gridRowRect(0).center());
        // The click lands on the header row, which is not a data row, so row 3 stays current.
        QCOMPARE(view->currentGridRow(), 3); // the header is not a data row

        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentGridRow(), 4);
        QTest::keyClick(view, Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_Up);
        QCOMPARE(view->currentGridRow(), 2);
        QTest::keyClick(view, Qt::Key_End);
        // End goes to the last grid row of 100, which is 99; Down there stays put. Home goes back
        // to row 1 and scrolls it to the top.
        QCOMPARE(view->currentGridRow(), 99);
        QVERIFY(!view->gridRowRect(99).isEmpty());
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentGridRow(), 99);
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(view->currentGridRow(), 1);
        QCOMPARE(view->topGridRow(), 1);
        QVERIFY(window.keys.isEmpty());

        // Letters are the window's: they simulate the inputs.
        QTest::keyClick(view, Qt::Key_A);
        QTest::keyClick(view, Qt::Key_B);
        QCOMPARE(window.keys, (QList<int> { Qt::Key_A, Qt::Key_B }));
    }

    // Two adapters write into two views. The clock reads 09:05:03.007 as milliseconds since
    // midnight: 9 * 3600000 + 5 * 60000 + 3007.
    void recorderWritesThroughTheAdapter()
    {
        kv::LogGridView view1;
        kv::LogGridView view2;
        kv::LogGridAdapter grid1(view1);
        kv::LogGridAdapter grid2(view2);
        kv::test::SettableClock clock;
        clock.setMilliseconds(9 * 3'600'000 + 5 * 60'000 + 3'007);
        kv::TimingCore core(clock);
        core.setInputType(1, 4);
        kv::TimingOutputs outputs;
        outputs.grid1 = &grid1;
        outputs.grid2 = &grid2;
        core.setOutputs(outputs);

        // A Down on input 1 appends data row 1 to grid 1 with the time and the Down mark, and
        // makes that row current.
        core.RecordInputEvent(1, EventKind::Down);
        QCOMPARE(view1.gridModel().gridRowCount(), 2);
        QCOMPARE(view1.gridModel().cellText(0, 1), std::string("09:05:03.007"));
        QCOMPARE(view1.gridModel().cellText(1, 1), std::string("1"));
        QCOMPARE(view1.currentGridRow(), 1);

        clock.setMilliseconds(9 * 3'600'000 + 5 * 60'000 + 3'500);
        // The Up comes 493 ms later. It adds row 2 with the time ending in .500 and an Up mark,
        // and leaves that row's Down cell empty. Both times are compact, so the side table stays
        // empty. Grid 2 gets nothing: 2 rows and no current row.
        core.RecordInputEvent(1, EventKind::Up);
        QCOMPARE(view1.gridModel().gridRowCount(), 3);
        QCOMPARE(view1.gridModel().cellText(0, 2), std::string("09:05:03.500"));
        QCOMPARE(view1.gridModel().cellText(1, 2), std::string());
        QCOMPARE(view1.gridModel().cellText(2, 2), std::string("1"));
        QCOMPARE(view1.currentGridRow(), 2);
        QCOMPARE(view1.gridModel().sideTableSize(), 0u);
        QCOMPARE(view2.gridModel().gridRowCount(), 2);
        QCOMPARE(view2.currentGridRow(), -1);
    }
};

QTEST_MAIN(LogGridTest)
#include "loggrid_test.moc"
