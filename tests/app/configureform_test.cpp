// The input configuration dialog, opened modally from the main window.
#include "app/programwindows.h"
#include "tests/app/scratchworkingdirectory.h"
#include "tests/common/settableclock.h"
#include "ui/measuring/linkstatusstrip.h"
#include "ui/measuring/radiogroup.h"
#include "widgets/twslabel.h"
#include "widgets/twslimage.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace kv;

// Each test function gets a new scratch directory and a new set of program windows with the main
// form shown. The single m_clock is a member of the test object, so it is not reset between test
// functions.
class ConfigureFormTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_scratch = std::make_unique<kv::test::ScratchWorkingDirectory>();
        // The windows keep their journal inside the scratch directory, so the scratch directory
        // has to exist first.
        m_windows = std::make_unique<ProgramWindows>(m_clock, m_scratch->filePath("journal"));
        m_windows->MainForm.show();
        // Clicks and key presses below need a mapped window to land on.
        QVERIFY(QTest::qWaitForWindowExposed(&m_windows->MainForm));
    }
    void cleanup()
    {
        // The windows go first because they were handed a path inside the scratch directory.
        m_windows.reset();
        m_scratch.reset();
    }

    // Columns: the types put into the core, the indices the two radio groups are expected to show,
    // and the expected picture sizes.
    void opensWithTheStoredTypesAndTheirPictures_data()
    {
        QTest::addColumn<int>("stored1");
        QTest::addColumn<int>("stored2");
        QTest::addColumn<int>("shown1");
        QTest::addColumn<int>("shown2");
        QTest::addColumn<QSize>("picture1");
        QTest::addColumn<QSize>("picture2");
        QTest::newRow("start system and touchpad")
            << 2 << 0 << 2 << 0 << QSize(174, 169) << QSize(287, 142);
        // An out-of-range first type shows as 3, with the 174x174 picture that index 3 gives. The
        // second shows as -1 and keeps the 287x142 picture that index 0 gives in the first row.
        QTest::newRow("out of range") << 7 << -5 << 3 << -1 << QSize(174, 174) << QSize(287, 142);
    }
    void opensWithTheStoredTypesAndTheirPictures()
    {
        QFETCH(int, stored1);
        QFETCH(int, stored2);
        QFETCH(int, shown1);
        QFETCH(int, shown2);
        QFETCH(QSize, picture1);
        QFETCH(QSize, picture2);
        // The types are set on the core before the dialog opens, so the dialog has to read them
        // when it opens.
        kv::TimingCore &core = m_windows->MainForm.core();
        core.setInputType(1, stored1);
        core.setInputType(2, stored2);
        TConfigureForm &dialog = m_windows->ConfigureForm;
        // A failing check inside the lambda only returns from the lambda. whileOpen still closes
        // the dialog afterwards.
        whileOpen([&] {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Input Configuration"));
            QCOMPARE(dialog.Input1Type()->itemIndex(), shown1);
            QCOMPARE(dialog.Input2Type()->itemIndex(), shown2);
            // This polls rather than compares once, so a picture resized after pending events are
            // processed is still seen.
            QTRY_COMPARE(dialog.Input1Image()->size(), picture1);
            QTRY_COMPARE(dialog.Input2Image()->size(), picture2);
            // Both pictures keep these positions whatever their size.
            QCOMPARE(dialog.Input1Image()->pos(), QPoint(36, 265));
            QCOMPARE(dialog.Input2Image()->pos(), QPoint(324, 265));
            QTest::mouseClick(dialog.ButtonExit(), Qt::LeftButton);
        });
        // Copied back as the dialog shows them: 7 became 3, -5 became -1.
        QCOMPARE(core.inputType(1), shown1);
        QCOMPARE(core.inputType(2), shown2);
    }

    void fixedTextsAreShown()
    {
        TConfigureForm &dialog = m_windows->ConfigureForm;
        QStringList texts;
        // Collects every label's text, so the order and nesting of labels does not matter.
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            texts << label->text();
        // Each expected string is also the failure message, so a failure names the missing text.
        for (const char *expected :
             { "Test yourself with the \"A\" key", "Test yourself with the \"B\" key",
               "Differentials of more than 2 seconds are ignored !",
               "A tolerance of -0.03 is used when using a Touchpad and a Starting Block" })
            QVERIFY2(texts.contains(QString::fromLatin1(expected)), expected);
        QCOMPARE(dialog.Input1Type()->title(), QStringLiteral("Input #1"));
        // Index 3 is the same "Push Button" that the link strip shows in a later test.
        QCOMPARE(dialog.Input2Type()->item(3)->text(), QStringLiteral("Push Button"));
        QCOMPARE(dialog.ButtonExit()->text(), QStringLiteral("Close"));
    }

    void pickingByMouseAndKeyboardChangesThePictureAtOnce()
    {
        TConfigureForm &dialog = m_windows->ConfigureForm;
        whileOpen([&] {
            QTest::mouseClick(dialog.Input2Type()->item(3), Qt::LeftButton);
            QCOMPARE(dialog.Input2Type()->itemIndex(), 3);
            QCOMPARE(dialog.Input2Image()->ListIndex(), 3);
            QTRY_COMPARE(dialog.Input2Image()->size(), QSize(174, 174));
            QCOMPARE(dialog.Input2Image()->pos(), QPoint(324, 265));

            // Down on the first radio button moves the selection to the next one in the group,
            // index 1, which is "Starting Block" in the link strip below.
            dialog.Input1Type()->item(0)->setFocus();
            QTest::keyClick(dialog.Input1Type()->item(0), Qt::Key_Down);
            QCOMPARE(dialog.Input1Type()->itemIndex(), 1);
            QCOMPARE(dialog.Input1Image()->ListIndex(), 1);
            QTRY_COMPARE(dialog.Input1Image()->size(), QSize(204, 160));
            // The close box stores the choices exactly as "Close" does.
            dialog.close();
        });
        // The core already holds both picks once the dialog is closed by its close box.
        QCOMPARE(m_windows->MainForm.core().inputType(1), 1);
        QCOMPARE(m_windows->MainForm.core().inputType(2), 3);
        // The link status strip names the inputs by their new devices.
        const LinkStatusStrip *strip = m_windows->MainForm.linkStatusStrip();
        QCOMPARE(strip->lamp(1)->caption(), QStringLiteral("1 Starting Block"));
        QCOMPARE(strip->lamp(2)->caption(), QStringLiteral("2 Push Button"));
    }

    void keysSimulateNothingWhileTheDialogIsOpen()
    {
        TConfigureForm &dialog = m_windows->ConfigureForm;
        whileOpen([&] {
            // Falls back to the dialog itself when none of its children has focus.
            QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_A);
            QTest::keyClick(&m_windows->MainForm, Qt::Key_B);
            QTest::mouseClick(dialog.ButtonExit(), Qt::LeftButton);
        });
        // The first row of both log grids stays empty, so neither key was taken as a test of input
        // A or B.
        QCOMPARE(m_windows->LogForm.Button1Grid()->cellText(0, 1), "");
        QCOMPARE(m_windows->LogForm.Button2Grid()->cellText(0, 1), "");
    }

    void newTypesSelectThePairRuleOfTheNextEvent()
    {
        // Starting block on input 1, start system on input 2: the block's release
        // against the start signal.
        TConfigureForm &dialog = m_windows->ConfigureForm;
        whileOpen([&] {
            // Index 1 is "Starting Block" and index 2 is the start system, as in the first data
            // row of the opening test.
            QTest::mouseClick(dialog.Input1Type()->item(1), Qt::LeftButton);
            QTest::mouseClick(dialog.Input2Type()->item(2), Qt::LeftButton);
            QTest::mouseClick(dialog.ButtonExit(), Qt::LeftButton);
        });
        QWidget *main = &m_windows->MainForm;
        // The clock is set before each key event, so the core stamps B's press at 100000 ms and
        // A's release at 100180 ms.
        m_clock.setMilliseconds(100'000);
        // B's press is the start signal on input 2. A's release is the block's release on input 1.
        QTest::keyPress(main->focusWidget(), Qt::Key_B);
        m_clock.setMilliseconds(100'180);
        QTest::keyRelease(main->focusWidget(), Qt::Key_A);
        QVERIFY(m_windows->DisplayForm.isVisible());
        QCOMPARE(m_windows->DisplayForm.TimeMain()->font().bold(), true);
        // d to the millisecond: the 180 ms between the two edges.
        QCOMPARE(m_windows->MainForm.StatsGrid()->item(4, 0)->text(), "0.18");
    }

private:
    // Opens the dialog from the main window's button and runs `check` inside its modal
    // loop; the check must close the dialog.
    void whileOpen(const std::function<void()> &check)
    {
        // Shows, after the click returns, that the check really ran.
        bool ran = false;
        // The zero-delay timer is queued before the click, so it fires from inside the modal loop
        // that the click opens. The click returns only after the dialog closes.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(m_windows->ConfigureForm.isVisible());
            check();
            ran = true;
            // Closes the dialog if the check did not, so the modal loop ends and the click can
            // return.
            if (m_windows->ConfigureForm.isVisible())
                m_windows->ConfigureForm.close();
        });
        QTest::mouseClick(m_windows->MainForm.ButtonConfigure(), Qt::LeftButton);
        QVERIFY(ran);
        QVERIFY(!m_windows->ConfigureForm.isVisible());
    }

    // A settable clock, so tests choose the exact time of each key event.
    kv::test::SettableClock m_clock;
    std::unique_ptr<kv::test::ScratchWorkingDirectory> m_scratch;
    std::unique_ptr<ProgramWindows> m_windows;
};

QTEST_MAIN(ConfigureFormTest)
#include "configureform_test.moc"
