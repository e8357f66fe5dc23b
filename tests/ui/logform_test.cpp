// The event log window: its grids as created, keys, and its layout when resized.
#include "core/timingcore.h"
#include "tests/common/settableclock.h"
#include "ui/measuring/logform.h"

#include <QScreen>
#include <QtTest>

using namespace kv;

// Each test gets a fresh core and form from init(), with the form's two grids handed to the core
// as its outputs, so recorded input events land in the form's grids.
class LogFormTest : public QObject
{
    Q_OBJECT

private slots:
    // The core is built on the settable clock before the form, because the form is constructed
    // from the core. Only then are the form's grids passed to setOutputs, so events recorded later
    // reach grid 1 and grid 2.
    void init()
    {
        m_core = std::make_unique<kv::TimingCore>(m_clock);
        m_form = std::make_unique<TLogForm>(*m_core, nullptr);
        kv::TimingOutputs outputs;
        outputs.grid1 = m_form->Button1Grid();
        outputs.grid2 = m_form->Button2Grid();
        m_core->setOutputs(outputs);
    }
    // The form is released before the core it was constructed from, the reverse of the order in
    // init().
    void cleanup()
    {
        m_form.reset();
        m_core.reset();
    }

    // cellText takes the column first and the row second. Row 0 is the header, so a rowCount of 2
    // means the header plus one empty data row, and cell (0, 1) is the first data cell.
    void gridsStartWithTheHeaderAndOneEmptyRow()
    {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("LogForm"));
        for (kv::LogGrid *grid : { m_form->Button1Grid(), m_form->Button2Grid() }) {
            QCOMPARE(grid->rowCount(), 2);
            QCOMPARE(grid->cellText(0, 0), "Time");
            QCOMPARE(grid->cellText(1, 0), "Down");
            QCOMPARE(grid->cellText(2, 0), "Up");
            QCOMPARE(grid->cellText(0, 1), "");
        }
        // The view's model returns the grid's header row as horizontal header data, so column 1
        // reads "Down" here too.
        QCOMPARE(m_form->Button1GridView()->gridModel().headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("Down"));
    }

    // The expected four rows are the header plus three data rows: the first press gives a Down
    // mark in row 1, the real release an Up mark in row 2, and the auto-repeated press a Down mark
    // in row 3. The repeated release, Escape and X add nothing to grid 1, grid 2 stays empty, and
    // the newest row is current.
    void heldKeyInTheLogWindowAddsRowsAtOnce()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_form->activateWindow();
        // The form itself is the fallback when no child has focus, so the key events still reach
        // the form.
        QWidget *focus = m_form->focusWidget() ? m_form->focusWidget() : m_form.get();
        // Auto-repeat: every press counts, the repeated releases do not.
        QTest::keyPress(focus, Qt::Key_A);
        QTest::keyEvent(QTest::Release, focus, Qt::Key_A, Qt::NoModifier);
        // The final true marks the event as auto-repeated.
        QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a", true);
        QApplication::sendEvent(focus, &repeatRelease);
        QKeyEvent repeatPress(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a", true);
        QApplication::sendEvent(focus, &repeatPress);
        QTest::keyPress(focus, Qt::Key_Escape);
        QTest::keyPress(focus, Qt::Key_X);
        const kv::LogGrid *grid1 = m_form->Button1Grid();
        QCOMPARE(grid1->rowCount(), 4);
        QCOMPARE(grid1->cellText(1, 1), "1");
        QCOMPARE(grid1->cellText(2, 2), "1");
        QCOMPARE(grid1->cellText(1, 3), "1");
        QCOMPARE(m_form->Button1GridView()->currentGridRow(), 3);
        QCOMPARE(m_form->Button2Grid()->cellText(0, 1), "");
        QVERIFY(m_form->isVisible()); // Esc does nothing here
    }

    void firstShowingIsCentredOverTheMainWindowAndStaysOnScreen()
    {
        // A main window at the top of the screen: centring alone would put the log's
        // title bar and header above the screen.
        QWidget main;
        main.setGeometry(0, 0, 978, 466);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // The main window is the form's parent, and the form is placed relative to that parent on
        // its first showing.
        TLogForm form(*m_core, &main);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect area = form.screen()->availableGeometry();
        const QRect placed = form.frameGeometry();
        QCOMPARE(placed.top(), area.top());
        // Horizontally as near the main window's centre as the screen allows.
        const int centred = main.frameGeometry().center().x() - placed.width() / 2;
        QCOMPARE(placed.left(),
                 std::clamp(centred, area.left(), area.right() + 1 - placed.width()));
    }

    // The form opens at 780 x 770. The left panel is 305 wide at x 0 and the right panel is 308
    // wide at x 472, which leaves a gap of 472 - 304 - 1 = 167. After resizing to 1000 x 900, both
    // panels keep their widths, the right panel moves to 1000 - 308 = 692, and both heights become
    // 900 - 40 = 860.
    void resizingWidensOnlyTheGapAndTheBottomStrip()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QCOMPARE(m_form->size(), QSize(780, 770));
        const QRect left = m_form->Button1GridView()->parentWidget()->geometry();
        const QRect right = m_form->Button2GridView()->parentWidget()->geometry();
        QCOMPARE(left, QRect(0, 0, 305, 730));
        QCOMPARE(right, QRect(472, 0, 308, 730));
        QCOMPARE(right.left() - left.right() - 1, 167);
        QCOMPARE(m_form->Button1GridView()->geometry(), QRect(0, 0, 305, 690));
        m_form->resize(1000, 900);
        // QTRY_COMPARE waits because the window system may apply the resize later than the call.
        QTRY_COMPARE(m_form->size(), QSize(1000, 900));
        QCOMPARE(m_form->Button1GridView()->parentWidget()->geometry(), QRect(0, 0, 305, 860));
        QCOMPARE(m_form->Button2GridView()->parentWidget()->geometry(), QRect(692, 0, 308, 860));
    }

private:
    // The clock is declared before the core, so it is destroyed after the core that reads it.
    kv::test::SettableClock m_clock;
    std::unique_ptr<kv::TimingCore> m_core;
    std::unique_ptr<TLogForm> m_form;
};

QTEST_MAIN(LogFormTest)
#include "logform_test.moc"
