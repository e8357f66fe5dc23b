// Screen readers and users who cannot tell lime from red: every control has an accessible
// name, and the verdict is said in words by the readout and the main window's strip.
#include "app/programwindows.h"
#include "tests/app/scratchworkingdirectory.h"
#include "tests/common/linkstatuslabels.h"
#include "tests/common/settableclock.h"
#include "ui/measuring/linkstatusstrip.h"
#include "widgets/twslabel.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QtTest>

#include <algorithm>
#include <vector>

using namespace kv;
using kv::test::lastDifferentialLabel;

namespace {

// The parts of a grid (headers, corner button, viewport) are named by the grid.
bool isPartOfAGrid(const QWidget *widget)
{
    // Walks every ancestor, not just the direct parent, so any widget with a scroll area anywhere
    // above it is skipped: a grid's headers and viewport, and also a control placed inside a
    // scrolling panel.
    for (const QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(parent))
            return true;
    }
    return false;
}

// A widget needs a name when it is a button, a group box or a scroll area, or when it can take
// focus by any means; passive widgets such as plain labels that take no focus are left out.
bool needsAName(const QWidget *widget)
{
    // The grid test comes first, so even a focusable header inside a grid is exempt.
    if (isPartOfAGrid(widget))
        return false;
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QGroupBox *>(widget)
        || qobject_cast<const QAbstractScrollArea *>(widget)
        || widget->focusPolicy() != Qt::NoFocus;
}

// Asks the accessibility layer rather than reading QWidget::accessibleName, so a name the widget's
// interface derives, such as a button's caption, counts as well.
QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    // A widget with no accessible interface gives an empty name and is then reported as unnamed.
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

} // namespace

class AccessibilityTest : public QObject
{
    Q_OBJECT

private slots:
    // Each test function gets fresh windows over a fresh scratch directory holding the journal, so
    // nothing one test writes reaches the next.
    void init()
    {
        m_scratch = std::make_unique<kv::test::ScratchWorkingDirectory>();
        m_windows = std::make_unique<ProgramWindows>(m_clock, m_scratch->filePath("journal"));
        // The window is shown, exposed and activated, and a focus widget awaited, because
        // verdictIsSaidInWords sends its keys to QApplication::focusWidget(); QTRY_VERIFY polls
        // until one exists or times out.
        m_windows->MainForm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_windows->MainForm));
        m_windows->MainForm.activateWindow();
        QTRY_VERIFY(QApplication::focusWidget() != nullptr);
    }
    void cleanup()
    {
        // The windows are released before the scratch directory they were given a journal path in,
        // the reverse of their creation in init.
        m_windows.reset();
        m_scratch.reset();
    }

    void everyControlHasAnAccessibleName()
    {
        const QList<QWidget *> windows { &m_windows->MainForm,    &m_windows->ConfigureForm,
                                         &m_windows->LogForm,     &m_windows->Timeline,
                                         &m_windows->DisplayForm, &m_windows->History };
        QStringList unnamed;
        for (QWidget *window : windows) {
            for (QWidget *widget : window->findChildren<QWidget *>()) {
                // Each miss records the window title, class name and object name, and all of them
                // are gathered before the single check, so one run lists every unnamed widget.
                if (needsAName(widget) && accessibleName(widget).isEmpty())
                    unnamed << window->windowTitle() + QStringLiteral(": ")
                            + widget->metaObject()->className() + QLatin1Char(' ')
                            + widget->objectName();
            }
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
    }

    // Input 1 a touchpad, input 2 a starting block: the block is left `leftAfterTouch`
    // seconds after the touch.
    void verdictIsSaidInWords_data()
    {
        // In the early row the block leaves 50 ms before the touch, and the verdicts show only the
        // size of the gap, 0.05; the ignored row leaves spoken empty so only the strip is checked.
        QTest::addColumn<int>("leftAfterTouchMs");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QString>("strip");
        QTest::newRow("acceptable") << 300 << "0.30, acceptable"
                                    << "last: 0.30 acceptable";
        QTest::newRow("early") << -50 << "0.05, early"
                               << "last: 0.05 early";
        QTest::newRow("ignored") << 2500 << ""
                                 << "last: ignored (more than 2 s)";
    }
    void verdictIsSaidInWords()
    {
        QFETCH(int, leftAfterTouchMs);
        QFETCH(QString, spoken);
        QFETCH(QString, strip);
        m_windows->MainForm.core().setInputType(1, 0);
        m_windows->MainForm.core().setInputType(2, 1);
        struct Step
        {
            int ms;
            Qt::Key key;
            bool press;
        };
        // Ten hours on the settable clock: 10 × 3,600,000 = 36,000,000 ms; the block is pressed
        // one second earlier, at 35,999,000.
        const int touch = 10 * 3'600'000;
        std::vector<Step> steps { { touch - 1'000, Qt::Key_B, true },
                                  { touch, Qt::Key_A, true },
                                  { touch + leftAfterTouchMs, Qt::Key_B, false } };
        // Sorting puts the steps in clock order: with -50 the release at 35,999,950 moves ahead of
        // the touch at 36,000,000. The sort is stable, so at equal times the given order holds and
        // the touch comes before the release.
        std::stable_sort(steps.begin(), steps.end(),
                         [](const Step &a, const Step &b) { return a.ms < b.ms; });
        QWidget *keys = QApplication::focusWidget();
        for (const Step &step : steps) {
            // The clock is set before each key event so the event happens at that step's time.
            m_clock.setMilliseconds(step.ms);
            if (step.press)
                QTest::keyPress(keys, step.key);
            else
                QTest::keyRelease(keys, step.key);
        }

        // The strip is compared in every row; the readout's spoken name only where a verdict is
        // expected.
        QCOMPARE(lastDifferentialLabel(*m_windows->MainForm.linkStatusStrip())->text(), strip);
        if (!spoken.isEmpty())
            QCOMPARE(accessibleName(m_windows->DisplayForm.TimeMain()), spoken);
    }

private:
    // Declared first, so it is destroyed after the windows that were built with it.
    kv::test::SettableClock m_clock;
    std::unique_ptr<kv::test::ScratchWorkingDirectory> m_scratch;
    std::unique_ptr<ProgramWindows> m_windows;
};

// QTEST_MAIN makes the application object the widgets need and runs each private slot as a test,
// with init before and cleanup after each one.
QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
