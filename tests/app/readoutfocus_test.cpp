// The readout and the keyboard focus on a real X display: a measurement brings the readout
// to the front but leaves the keyboard where the user was typing; the Display button is the
// one way that hands the readout the focus.
#include "app/programwindows.h"
#include "tests/app/scratchworkingdirectory.h"
#include "tests/common/settableclock.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest>

using namespace kv;

class ReadoutFocusTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QFAIL("needs an X display: run under tests/common/busyxdisplay.sh");
    }

    void readoutTakesTheFocusOnlyFromTheDisplayButton()
    {
        kv::test::ScratchWorkingDirectory scratch;
        kv::test::SettableClock clock;
        ProgramWindows windows(clock, scratch.filePath("journal"));
        windows.MainForm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&windows.MainForm));
        windows.MainForm.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &windows.MainForm);

        windows.MainForm.core().setInputType(2, 1);
        QWidget *focus = QApplication::focusWidget();
        QTest::keyPress(focus, Qt::Key_B);
        QTest::keyPress(focus, Qt::Key_A);
        QTest::keyRelease(focus, Qt::Key_B);
        QVERIFY(QTest::qWaitForWindowExposed(&windows.DisplayForm));
        QTest::qWait(300);
        QCOMPARE(QApplication::activeWindow(), &windows.MainForm);

        windows.DisplayForm.hide();
        QTest::mouseClick(windows.MainForm.ButtonDisplay(), Qt::LeftButton);
        QTRY_COMPARE(QApplication::activeWindow(), &windows.DisplayForm);
    }
};

QTEST_MAIN(ReadoutFocusTest)
#include "readoutfocus_test.moc"
