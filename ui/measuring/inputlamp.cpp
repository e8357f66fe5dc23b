// InputLamp: the dot, the ring, the question mark and the caption.
#include "ui/measuring/inputlamp.h"

#include <QPainter>
#include <QPen>

namespace kv {

namespace {

// Pixel sizes: the lamp's circle, and the space between it and the caption.
constexpr int LampDiameter = 12;
constexpr int Gap = 5;

// Words for the tooltips and the accessible description; the Unknown wording also explains the "?"
// drawn in the lamp.
QString stateWords(InputLamp::State state)
{
    switch (state) {
    case InputLamp::State::Pressed:
        return QStringLiteral("pressed");
    case InputLamp::State::Released:
        return QStringLiteral("released");
    case InputLamp::State::Unknown:
        return QStringLiteral("state unknown (?): the source is away");
    }
    // Reached only for a value outside the three states.
    return {};
}

} // namespace

InputLamp::InputLamp(QWidget *parent)
    : QWidget(parent)
{
    // Builds the tooltips and names at once, so they exist before any caption is set.
    describe();
}

void InputLamp::setCaption(const QString &caption)
{
    // An unchanged caption skips the rebuilding, the relayout and the repaint.
    if (caption == m_caption)
        return;
    m_caption = caption;
    describe();
    // The caption's width is part of sizeHint(), so the layout must read it again.
    updateGeometry();
    update();
}

void InputLamp::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    describeState();
    update();
}

void InputLamp::describe()
{
    setAccessibleName(QStringLiteral("Input ") + m_caption);
    // All three tooltips are built once per caption, so a state change only picks one of them.
    for (const State state : { State::Released, State::Pressed, State::Unknown })
        m_toolTips.at(static_cast<std::size_t>(state))
            = QStringLiteral("Input %1: %2").arg(m_caption, stateWords(state));
    describeState();
}

void InputLamp::describeState()
{
    setAccessibleDescription(stateWords(m_state));
    // Indexed by the enum's value: Released 0, Pressed 1, Unknown 2.
    setToolTip(m_toolTips.at(static_cast<std::size_t>(m_state)));
}

QSize InputLamp::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // Width is 12 + 5 + the caption's advance + 2 spare pixels; height is the larger of 14 and the
    // font's line height.
    return { LampDiameter + Gap + metrics.horizontalAdvance(m_caption) + 2,
             std::max(LampDiameter + 2, metrics.height()) };
}

void InputLamp::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An 11-pixel circle offset by half pixels so an antialiased thin pen lands on pixel centres;
    // in a 20-pixel-high widget its top is (20 − 12) / 2 + 0.5 = 4.5.
    const QRectF lamp(1.5, (height() - LampDiameter) / 2.0 + 0.5, LampDiameter - 1,
                      LampDiameter - 1);
    const QColor text = palette().color(QPalette::WindowText);
    switch (m_state) {
    case State::Pressed:
        painter.setPen(QPen(QColor(0, 100, 0), 1));
        painter.setBrush(QColor(0, 200, 0));
        painter.drawEllipse(lamp);
        break;
    case State::Released:
        painter.setPen(QPen(text, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(lamp);
        break;
    case State::Unknown: {
        painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(lamp);
        QFont small = font();
        // A 9-pixel bold "?" fits inside the 11-pixel ring.
        small.setPixelSize(LampDiameter - 3);
        small.setBold(true);
        painter.setFont(small);
        painter.setPen(Qt::gray);
        painter.drawText(lamp, Qt::AlignCenter, QStringLiteral("?"));
        // Restores the widget's font, since the caption below is drawn with the same painter.
        painter.setFont(font());
        break;
    }
    }
    // The caption greys out with the lamp while the state is unknown.
    painter.setPen(m_state == State::Unknown ? QColor(Qt::gray) : text);
    // The caption starts 17 pixels in, after the lamp and the gap, and takes the rest of the
    // width.
    const QRect textBox(LampDiameter + Gap, 0, width() - LampDiameter - Gap, height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, m_caption);
}

} // namespace kv
