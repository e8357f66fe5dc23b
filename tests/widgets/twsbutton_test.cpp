// Push button with kept looks: the same pixels as a plain push button in the same place,
// whatever looks it drew before.
#include "widgets/twsbutton.h"
#include "widgets/twspanel.h"

#include <QFont>
#include <QImage>
#include <QPushButton>
#include <QTest>

using namespace kv;

namespace {

// A panel on a window of `colour`, as the readout's bottom panel, holding the button.
struct Panel
{
    // setParent makes the panel the button's Qt parent, and it deletes the button. Font and
    // geometry are the same for every Panel, so the plain and the kept button cover identical
    // pixels.
    explicit Panel(QPushButton *button)
        : exit(button)
    {
        window.resize(400, 50);
        // Without auto-fill the window would not paint its Window palette colour, and setColour
        // would not change the background.
        window.setAutoFillBackground(true);
        panel.setGeometry(0, 0, 400, 50);
        exit->setParent(&panel);
        exit->setFont(boldFont());
        exit->setGeometry(150, 5, 100, 40);
    }

    static QFont boldFont()
    {
        QFont font(QStringLiteral("Verdana"));
        font.setBold(true);
        font.setPixelSize(16);
        return font;
    }

    void setColour(const QColor &colour)
    {
        QPalette colours = window.palette();
        colours.setColor(QPalette::Window, colour);
        window.setPalette(colours);
    }

    // Grabbing the whole window and converting it to RGB32 gives images that can be compared pixel
    // for pixel.
    QImage render() { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QWidget window;
    // Declared after window, so it is built after the window it sits on and destroyed before it.
    TWSSimplePanel panel { &window };
    QPushButton *exit;
};

struct Look
{
    QColor colour;
    // Looks are built positionally as {colour, down, disabled, focused}, with any omitted flag
    // left false.
    bool down = false;
    bool disabled = false;
    bool focused = false;
};

void show(Panel &panel, const Look &look)
{
    panel.setColour(look.colour);
    panel.exit->setDown(look.down);
    panel.exit->setEnabled(!look.disabled);
    // Focus is set or cleared explicitly, so focus left over from an earlier look does not carry
    // into this one.
    if (look.focused)
        panel.exit->setFocus();
    else
        panel.exit->clearFocus();
}

const QColor Lime(0, 255, 0);
const QColor Red(255, 0, 0);

} // namespace

class TWSButtonTest final : public QObject
{
    Q_OBJECT

private slots:
    void sameAsPlainButtonAfterOtherLooks_data();
    void sameAsPlainButtonAfterOtherLooks();
    void keepsFewLooks();
};

void TWSButtonTest::sameAsPlainButtonAfterOtherLooks_data()
{
    QTest::addColumn<Look>("look");
    QTest::newRow("lime") << Look { Lime };
    QTest::newRow("red") << Look { Red };
    QTest::newRow("lime, pressed") << Look { Lime, true };
    QTest::newRow("red, pressed") << Look { Red, true };
    QTest::newRow("red, disabled") << Look { Red, false, true };
    QTest::newRow("lime, focused") << Look { Lime, false, false, true };
    QTest::newRow("black") << Look { Qt::black };
}

// Every other look of the table goes through the same button first: a picture put back
// for the wrong colour or state shows.
void TWSButtonTest::sameAsPlainButtonAfterOtherLooks()
{
    QFETCH(Look, look);
    Panel plain(new QPushButton(QStringLiteral("Exit (Esc)")));
    auto *kept = new TWSButton(QStringLiteral("Exit (Esc)"));
    Panel keeping(kept);
    plain.window.show();
    keeping.window.show();
    // Only the keeping window is waited for; renders grab the widget regardless.
    QVERIFY(QTest::qWaitForWindowExposed(&keeping.window));
    const QList<Look> others { { Red },       { Lime, true },       { Lime },
                               { Red, true }, { Red, false, true }, { Lime, false, false, true },
                               { Qt::black } };
    // Rendering each other look paints the button in it, so the button can keep a picture of every
    // one of those looks.
    for (const Look &other : others) {
        show(keeping, other);
        keeping.render();
    }
    // Several looks must already be kept, or the comparison below would not exercise reuse.
    QVERIFY(kept->keptLooks() > 1);
    show(plain, look);
    show(keeping, look);
    const QImage expected = plain.render();
    QCOMPARE(keeping.render(), expected);
    // Rendering a second time may reuse the picture kept from the first render, and it must still
    // match.
    QCOMPARE(keeping.render(), expected);
}

void TWSButtonTest::keepsFewLooks()
{
    auto *kept = new TWSButton(QStringLiteral("Exit (Esc)"));
    Panel keeping(kept);
    // Sixteen reds, from 0 to 240, each give a new background. The count must never exceed
    // MaxLooks and must end exactly at it, which holds only when MaxLooks is at most 16.
    for (int red = 0; red < 256; red += 16) {
        keeping.setColour(QColor(red, 0, 0));
        keeping.render();
        QVERIFY(std::size_t(kept->keptLooks()) <= TWSButton::MaxLooks);
    }
    QCOMPARE(std::size_t(kept->keptLooks()), TWSButton::MaxLooks);
}

QTEST_MAIN(TWSButtonTest)
#include "twsbutton_test.moc"
