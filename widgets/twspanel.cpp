// Plain panels filling their area in their colour, one with a sunken edge.
#include "widgets/twspanel.h"

#include "widgets/fixedbackground.h"

#include <QPainter>

namespace kv {

TWSSimplePanel::TWSSimplePanel(QWidget *parent)
    : QWidget(parent)
{
    // Auto-fill paints the palette's window colour behind the panel before each paint, so the
    // plain panel needs no paintEvent of its own.
    setAutoFillBackground(true);
}

void TWSSimplePanel::setColor(const QColor &color)
{
    // The colour takes effect through the panel's own palette, which auto-fill paints from.
    setPalette(withFixedBackground(palette(), color));
}

TWSBackPanel::TWSBackPanel(QWidget *parent)
    : TWSSimplePanel(parent)
{
}

void TWSBackPanel::setStandardBevel(bool on)
{
    if (m_standardBevel == on)
        return;
    m_standardBevel = on;
    // The one-pixel margins keep laid-out children off the edge lines.
    setContentsMargins(on ? QMargins(1, 1, 1, 1) : QMargins());
    update();
}

void TWSBackPanel::paintEvent(QPaintEvent *event)
{
    TWSSimplePanel::paintEvent(event);
    if (!m_standardBevel)
        return;
    QPainter painter(this);
    // right and bottom are the last pixel column and row, so the edge stays inside the rectangle.
    const int right = width() - 1;
    const int bottom = height() - 1;
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, 0, right, 0);
    painter.drawLine(0, 0, 0, bottom);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, bottom, right, bottom);
    painter.drawLine(right, 0, right, bottom);
}

} // namespace kv
