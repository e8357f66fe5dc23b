// ElidingLabel: the painting of the cut text.
#include "ui/elidinglabel.h"

#include <QPainter>
#include <QStyle>

namespace kv {

// Plain text format keeps a path or message that contains markup characters exactly as typed.
ElidingLabel::ElidingLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // An Ignored horizontal policy lets layouts give the label less width than its text needs, so
    // shownText() elides instead of the window growing.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString ElidingLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidingLabel::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                          isEnabled(), shownText(), foregroundRole());
}

} // namespace kv
