// Every window reads under a dark desktop palette: no text drawn in the colour of what lies
// behind it. Checked on the rendered pixels of each text.
#include "app/programwindows.h"
#include "tests/app/scratchworkingdirectory.h"
#include "tests/common/settableclock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QtTest>

#include <algorithm>

using namespace kv;

namespace {

// Text at grey 230 lies 177 levels above the window (53), 195 above the base (35) and 170 above
// the buttons (60), well over the 96 required below.
QPalette darkPalette()
{
    // The palette is built from a single colour, and the roles below then override the text and
    // background colours.
    QPalette colours(QColor(53, 53, 53));
    const QColor text(230, 230, 230);
    for (const QPalette::ColorRole role :
         { QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText })
        colours.setColor(role, text);
    colours.setColor(QPalette::Base, QColor(35, 35, 35));
    colours.setColor(QPalette::Button, QColor(60, 60, 60));
    return colours;
}

// The part of a widget where its text is drawn.
QRect textArea(QWidget *widget)
{
    // Only the contents area is used, so the radio indicator's own contrast does not count as
    // readable text.
    if (auto *radio = qobject_cast<QRadioButton *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        return radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    }
    // A group box's title is taken as a strip one font line high across the top.
    if (auto *group = qobject_cast<QGroupBox *>(widget))
        return QRect(0, 0, group->width(), group->fontMetrics().height());
    return widget->contentsRect();
}

// How far apart the lightest and darkest pixels of the text area are: text that cannot be
// told from its background leaves it near 0.
int lightnessSpread(QWidget *widget)
{
    // Only the text area is grabbed, so borders and frames elsewhere in the widget do not widen
    // the spread.
    const QImage image = widget->grab(textArea(widget)).toImage();
    int darkest = 255;
    int lightest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(image.pixel(x, y));
            darkest = std::min(darkest, grey);
            lightest = std::max(lightest, grey);
        }
    }
    // For example, text at 230 on a 53 background gives 177. Text in the background's own colour
    // gives about 0.
    return lightest - darkest;
}

QString textOf(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *group = qobject_cast<QGroupBox *>(widget))
        return group->title();
    // An empty result makes the test skip the widget.
    return {};
}

} // namespace

class DarkPaletteTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Fusion draws with the application palette, so the dark colours set next are what gets
        // rendered.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(darkPalette());
    }

    void everyTextReads()
    {
        kv::test::ScratchWorkingDirectory scratch;
        kv::test::SettableClock clock;
        ProgramWindows windows(clock, scratch.filePath("journal"));
        const QList<QWidget *> shown { &windows.MainForm, &windows.ConfigureForm, &windows.LogForm,
                                       &windows.Timeline, &windows.History };
        // Each window is shown and checked in turn, and the earlier ones stay open.
        for (QWidget *window : shown) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            for (QWidget *widget : window->findChildren<QWidget *>()) {
                // Hidden widgets and widgets showing only blank text are skipped.
                if (!widget->isVisible() || textOf(widget).trimmed().isEmpty())
                    continue;
                QVERIFY2(lightnessSpread(widget) >= 96,
                         qPrintable(QStringLiteral("%1: \"%2\" cannot be read")
                                        .arg(window->windowTitle(), textOf(widget))));
            }
        }
    }
};

QTEST_MAIN(DarkPaletteTest)
#include "darkpalette_test.moc"
