// ElidingLabel: the painting of the cut text.
#include "ui/measuring/elidinglabel.h"

#include <QPainter>
#include <QStyle>

namespace kv {

ElidingLabel::ElidingLabel(QWidget *parent)
    : QLabel(parent)
{
    // Plain text keeps markup in outside strings from being interpreted, and the Ignored width
    // lets the layout give the label less than its text needs, so the text is elided instead of
    // widening the window.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString ElidingLabel::shownText() const
{
    // contentsRect() leaves out the margins; a text that fits comes back unchanged.
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidingLabel::setGivesWayToTheRow(bool givesWay)
{
    m_givesWay = givesWay;
    // Preferred makes the layout ask for sizeHint()'s whole width, while minimumSizeHint() below
    // lets it shrink; updateGeometry() makes the layout read both hints again.
    setSizePolicy(givesWay ? QSizePolicy::Preferred : QSizePolicy::Ignored, QSizePolicy::Preferred);
    updateGeometry();
}

QSize ElidingLabel::minimumSizeHint() const
{
    const QSize whole = QLabel::minimumSizeHint();
    if (!m_givesWay)
        return whole;
    const QMargins margins = contentsMargins();
    // The narrowest width that still shows something: one "…" (U+2026) plus the contents margins
    // and margin() on both sides, at the label's usual height.
    return { fontMetrics().horizontalAdvance(QChar(0x2026)) + margins.left() + margins.right()
                 + 2 * margin(),
             whole.height() };
}

void ElidingLabel::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    // Draws shownText() in place of QLabel's own painting, in the palette's disabled colours when
    // the label is disabled.
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                          isEnabled(), shownText(), foregroundRole());
}

} // namespace kv
