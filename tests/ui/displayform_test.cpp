// The readout window: layout and limits, remembered geometry, keys, verdict colours and
// the digits' fit.
#include "core/timingcore.h"
#include "tests/common/corerig.h"
#include "ui/measuring/displayform.h"
#include "ui/measuring/fontfit.h"
#include "widgets/twslabel.h"
#include "widgets/twspanel.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>

using namespace kv;

// Qt Test runs init before and cleanup after each test function, so every test gets a fresh core,
// form and grids, and starts from the default remembered geometry.
class DisplayFormTest : public QObject
{
    Q_OBJECT

private slots:
    // The form is built on references to m_geometry and the core, so both must exist first. The
    // core then gets the grids and the form as its outputs.
    void init()
    {
        // Resets the remembered figures before the form reads them, so one test's resize cannot
        // carry into the next.
        m_geometry = ReadoutGeometry {};
        // The core reads time from m_clock, so tests set the milliseconds by hand instead of
        // waiting.
        m_core = std::make_unique<kv::TimingCore>(m_clock);
        m_form = std::make_unique<TDisplayForm>(m_geometry, *m_core, nullptr);
        kv::TimingOutputs outputs;
        outputs.grid1 = &m_grid1;
        outputs.grid2 = &m_grid2;
        outputs.readout = m_form.get();
        m_core->setOutputs(outputs);
        // The grids are reassigned after their addresses went into outputs. The members keep the
        // same addresses, so the core's pointers stay valid while each test gets empty grids.
        m_grid1 = kv::test::MemoryGrid("grid1", &m_journal);
        m_grid2 = kv::test::MemoryGrid("grid2", &m_journal);
        // Cleared last so anything logged during setup is gone; the Esc test relies on an empty
        // journal.
        m_journal.clear();
    }
    // Only the form is dropped here. When init next replaces the core, no form built on the old
    // core is still alive.
    void cleanup() { m_form.reset(); }

    // With the default figures the outer frame is 400 x 300. The label sits 8 px in, 400 - 24 =
    // 376 wide and 300 - 74 = 226 high, and the 100 px button is centred at (400 - 100) / 2 = 150.
    void defaultGeometryLaysOutTheDesignFigures()
    {
        showAndApply();
        QCOMPARE(m_form->frameGeometry().size(), QSize(400, 300));
        QCOMPARE(m_form->TimeMain()->geometry(), QRect(8, 8, 376, 226));
        QCOMPARE(m_form->ButtonExit()->x(), 150);
        QCOMPARE(m_form->ButtonExit()->geometry().size(), QSize(100, 40));
        QCOMPARE(m_form->PanelBottom()->height(), 50);
        QCOMPARE(m_form->TimeMain()->caption(), QStringLiteral("8.88"));
    }

    // Each row pairs an outer size given by the user with the size expected to be remembered.
    // Widths are clamped to 200..2400 and heights to 200..1600: 160 becomes 200, 2560 becomes
    // 2400, 1700 becomes 1600.
    void userResizeIsRecordedWithinTheLimits_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("remembered");
        QTest::newRow("narrower than the limit") << QSize(160, 300) << QSize(200, 300);
        QTest::newRow("lower than the limit") << QSize(400, 150) << QSize(400, 200);
        QTest::newRow("within") << QSize(640, 480) << QSize(640, 480);
        QTest::newRow("wider than the limit") << QSize(2560, 700) << QSize(2400, 700);
        QTest::newRow("higher than the limit") << QSize(700, 1700) << QSize(700, 1600);
    }
    void userResizeIsRecordedWithinTheLimits()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, remembered);
        // Geometry must be applied first, or the pending apply would overwrite the size recorded
        // by the resize.
        showAndApply();
        // The data are outer sizes, frame included.
        const QSize frame = m_form->frameGeometry().size() - m_form->size();
        // resize takes a client size, so the frame is subtracted to get the outer size the data
        // asks for.
        m_form->resize(size - frame);
        // QTRY because the window system applies the resize asynchronously.
        QTRY_COMPARE(m_form->frameGeometry().size(), size);
        // Only the remembered figures are clamped; the window itself keeps the size the user gave.
        QCOMPARE(QSize(m_geometry.DisplayWidth, m_geometry.DisplayHeight), remembered);
        // The label box follows the limited figures, but never reaches beyond the window.
        QCOMPARE(m_form->TimeMain()->geometry(),
                 QRect(8, 8, std::min(remembered.width() - 24, m_form->width() - 16),
                       std::min(remembered.height() - 74, m_form->height() - 66)));
        // The button centres on the outer width, not the remembered one. For 640 wide that is (640
        // - 100) / 2 = 270.
        QCOMPARE(m_form->ButtonExit()->x(), (size.width() - 100) / 2);
    }

    // A window manager that reports no frame but draws a thick one (or a shadow) leaves the
    // remembered 400 x 300 outer frame a 324 x 203 client area: a frame of 76 x 97 pixels.
    void digitsFitTheClientAreaBehindAnUnreportedFrame()
    {
        // The client area is shrunk while the remembered figures are set back to 400 x 300.
        // ResizeComponents must then size the label from the smaller real client area.
        showAndApply();
        m_form->resize(324, 203);
        QTRY_COMPARE(m_form->size(), QSize(324, 203));
        m_geometry.DisplayWidth = 400;
        m_geometry.DisplayHeight = 300;
        m_form->ResizeComponents();

        const QRect box = m_form->TimeMain()->geometry();
        // The box is 324 - 16 = 308 wide and 203 - 50 - 16 = 137 high, where 50 is the bottom
        // panel. The remembered figures would have given 376 x 226, which is too big for this
        // client area.
        QCOMPARE(box, QRect(8, 8, 324 - 16, 203 - 50 - 16));
        TextMeasurer measurer;
        // The reference text is measured at the point size the form chose, in the label's own font
        // family.
        const QSize digits = measurer.extent(m_form->TimeMain()->font().family(), "8.88",
                                             m_form->timeMainFontPoints());
        QVERIFY(digits.width() <= box.width());
        QVERIFY(digits.height() <= box.height());
    }

    // The aggregate is left, top, width and height, as the frame rectangle compared below shows.
    void rememberedGeometryIsAppliedAfterShowing()
    {
        m_geometry = { 30, 40, 500, 350 };
        m_form->show();
        // Right after show the geometry is still pending on Vizid1, and it is applied only once
        // Vizid1 has gone idle.
        QVERIFY(m_form->Vizid1()->isActive());
        QTRY_VERIFY(!m_form->Vizid1()->isActive());
        QCOMPARE(m_form->frameGeometry(), QRect(30, 40, 500, 350));
        QCOMPARE(m_geometry.DisplayWidth, 500);
        // 500 - 24 = 476 wide and 350 - 74 = 276 high.
        QCOMPARE(m_form->TimeMain()->geometry(), QRect(8, 8, 476, 276));
    }

    // A loaded width above the 2400 limit must not be overwritten by the size report the window
    // gives while it is being created.
    void creationSizeReportDoesNotReplaceLoadedGeometry()
    {
        m_geometry = { 0, 0, 5000, 900 };
        m_form->show();
        // Until the timer applies it, the loaded width stays as loaded.
        QCOMPARE(m_geometry.DisplayWidth, 5000);
        QTRY_VERIFY(!m_form->Vizid1()->isActive());
        // The cap is exact only when the screen allows 2400. On a smaller screen the recorded
        // width is whatever frame the window actually got.
        QVERIFY(m_geometry.DisplayWidth <= 2400);
        QCOMPARE(m_geometry.DisplayWidth, std::min(2400, m_form->frameGeometry().width()));
    }

    // A move alone, with no resize, must still update the remembered left and top.
    void movingWithoutResizingIsRemembered()
    {
        showAndApply();
        m_form->move(55, 66);
        QTRY_COMPARE(m_form->pos(), QPoint(55, 66));
        QCOMPARE(m_geometry.DisplayLeft, 55);
        QCOMPARE(m_geometry.DisplayTop, 66);
    }

    void escapeClosesOnKeyDownAndOnKeyUp_data()
    {
        QTest::addColumn<bool>("onRelease");
        QTest::newRow("key-down") << false;
        QTest::newRow("key-up") << true;
    }
    // Qt sends separate press and release events, and the window must close on either one alone.
    void escapeClosesOnKeyDownAndOnKeyUp()
    {
        QFETCH(bool, onRelease);
        showAndApply();
        // Falls back to the form itself when no child has focus, so the key still reaches the
        // window.
        QWidget *focus = m_form->focusWidget() ? m_form->focusWidget() : m_form.get();
        if (onRelease)
            QTest::keyRelease(focus, Qt::Key_Escape);
        else
            QTest::keyPress(focus, Qt::Key_Escape);
        QVERIFY(!m_form->isVisible());
        // Esc is forwarded to the simulation, which ignores it.
        QCOMPARE(m_grid1.rowCount(), 2);
        // An empty journal means the Esc key produced no grid activity.
        QVERIFY(m_journal.empty());
    }

    void exitButtonHidesTheWindow()
    {
        showAndApply();
        QTest::mouseClick(m_form->ButtonExit(), Qt::LeftButton);
        QVERIFY(!m_form->isVisible());
    }

    // A and B press and release the simulated inputs. The cells checked show which grid and column
    // each key reaches, and C is expected to add nothing beyond the counted rows.
    void keysAandBSimulateTheInputs()
    {
        showAndApply();
        QWidget *focus = m_form->focusWidget() ? m_form->focusWidget() : m_form.get();
        QTest::keyPress(focus, Qt::Key_A);
        QTest::keyPress(focus, Qt::Key_A, Qt::ShiftModifier);
        QTest::keyRelease(focus, Qt::Key_A);
        QTest::keyPress(focus, Qt::Key_B);
        QTest::keyPress(focus, Qt::Key_C);
        QCOMPARE(m_grid1.rowCount(), 4);
        QCOMPARE(m_grid1.cellText(1, 1), "1");
        QCOMPARE(m_grid1.cellText(1, 2), "1");
        QCOMPARE(m_grid1.cellText(2, 3), "1");
        QCOMPARE(m_grid2.rowCount(), 2);
        QCOMPARE(m_grid2.cellText(1, 1), "1");
    }

    // Each release time is in milliseconds against a touch at 100 000. Worked values: 100 250 is
    // 250 ms late and shows 0.25; 99 980 is 20 ms early and shows -.02 but stays green; 99 950 is
    // 50 ms early and turns the window red with white digits.
    void verdictColoursAndTextOnScreen_data()
    {
        QTest::addColumn<int>("releaseMs");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("digits");
        QTest::newRow("acceptable") << 100'250 << "0.25" << QColor(0, 255, 0) << QColor(Qt::black);
        QTest::newRow("within tolerance")
            << 99'980 << "-.02" << QColor(0, 255, 0) << QColor(Qt::black);
        QTest::newRow("early") << 99'950 << "0.05" << QColor(255, 0, 0) << QColor(Qt::white);
    }
    void verdictColoursAndTextOnScreen()
    {
        QFETCH(int, releaseMs);
        QFETCH(QString, text);
        QFETCH(QColor, background);
        QFETCH(QColor, digits);
        // Touchpad on input 1, starting block on input 2: the block's release against the
        // pad's first touch at 100.000 s.
        m_core->setInputType(1, 0);
        m_core->setInputType(2, 1);
        QWidget *window = m_form.get(); // hidden: keys go to the window itself
        // At 90 s the B press puts the block down, ten seconds before the touch.
        m_clock.setMilliseconds(90'000);
        QTest::keyPress(window, Qt::Key_B);
        // The two events are sent in time order. Either way, the window must stay hidden until
        // both the touch and the release have arrived.
        if (releaseMs < 100'000) {
            m_clock.setMilliseconds(releaseMs);
            QTest::keyRelease(window, Qt::Key_B);
            QVERIFY(!m_form->isVisible());
            m_clock.setMilliseconds(100'000);
            QTest::keyPress(window, Qt::Key_A);
        } else {
            m_clock.setMilliseconds(100'000);
            QTest::keyPress(window, Qt::Key_A);
            QVERIFY(!m_form->isVisible());
            m_clock.setMilliseconds(releaseMs);
            QTest::keyRelease(window, Qt::Key_B);
        }
        QVERIFY(m_form->isVisible());
        QCOMPARE(m_form->TimeMain()->caption(), text);
        // Waits for the pending geometry to be applied before grabbing, so the label geometry used
        // below is final.
        QTRY_VERIFY(!m_form->Vizid1()->isActive());

        const QImage shot = m_form->grab().toImage();
        const QRect label = m_form->TimeMain()->geometry();
        // Samples inside the label, in the bottom panel and at the window corner, so the verdict
        // colour must fill the whole window, not only the label.
        QCOMPARE(QColor(shot.pixel(label.topLeft() + QPoint(2, 2))), background);
        QCOMPARE(QColor(shot.pixel(m_form->width() / 2, m_form->height() - 2)), background);
        QCOMPARE(QColor(shot.pixel(2, 2)), background);
        bool digitsDrawn = false;
        // Scans the label's middle row for at least one pixel in the digit colour. This only
        // proves digits were drawn, not their shape.
        for (int x = label.left(); x <= label.right() && !digitsDrawn; ++x)
            digitsDrawn = QColor(shot.pixel(x, label.center().y())) == digits;
        QVERIFY(digitsDrawn);
    }

    // The point size is fitted to the reference text 8.88, not to the caption, so a different
    // caption must leave the size unchanged.
    void fontIsFittedForTheReferenceTextWhateverTheCaption()
    {
        showAndApply();
        const int fitted = m_form->timeMainFontPoints();
        m_form->setTimeMainCaption("-.03");
        m_form->ResizeComponents();
        QCOMPARE(m_form->timeMainFontPoints(), fitted);
        TextMeasurer measurer;
        const QString family = m_form->TimeMain()->font().family();
        QVERIFY(measurer.extent(family, "8.88", fitted).width() < 376);
        // Fitted is the largest size that fits: one point more either reaches the 376 px width or
        // exceeds the 226 px height.
        QVERIFY(measurer.extent(family, "8.88", fitted + 1).width() >= 376
                || measurer.extent(family, "8.88", fitted + 1).height() > 226);
        QVERIFY(measurer.extent(family, "8.88", fitted).height() <= 226);
    }

private:
    // Blocks until the window is exposed and Vizid1 has applied the remembered geometry. Tests
    // that measure layout call this first.
    void showAndApply()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QTRY_VERIFY(!m_form->Vizid1()->isActive());
    }

    // Declared before the core and the form. Members are destroyed in reverse order, so the form
    // goes first, then the core, then the grids, journal and clock it points at.
    kv::test::SettableClock m_clock;
    ReadoutGeometry m_geometry;
    kv::test::Journal m_journal;
    // Initialised here so the members exist before init reassigns them.
    kv::test::MemoryGrid m_grid1 { "grid1", &m_journal };
    kv::test::MemoryGrid m_grid2 { "grid2", &m_journal };
    std::unique_ptr<kv::TimingCore> m_core;
    std::unique_ptr<TDisplayForm> m_form;
};

// Generates main, which creates the application object and runs every private slot as a test.
QTEST_MAIN(DisplayFormTest)
#include "displayform_test.moc"
