// TWSButton: the looks of a push button drawn once and put back as pictures.
#include "widgets/twsbutton.h"

#include <QPainter>
#include <QPen>
#include <QStyleOptionButton>

#include <algorithm>

namespace kv {

TWSButton::TWSButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
}

bool TWSButton::Look::sameAs(const Look &other) const
{
    return state == other.state && features == other.features && size == other.size
        && ground == other.ground && text == other.text && font == other.font
        && colours == other.colours && colours.resolveMask() == other.colours.resolveMask();
}

void TWSButton::paintEvent(QPaintEvent *event)
{
    // The picture is opaque: it must stand on one plain colour, the parent's own fill, at
    // one pixel per pixel, and the button must not fill or show anything else itself.
    const QWidget *ground = parentWidget();
    const bool keepable = ground && ground->autoFillBackground()
        && ground->palette().brush(ground->backgroundRole()).style() == Qt::SolidPattern
        && !autoFillBackground() && icon().isNull() && !menu() && devicePixelRatioF() == 1.0
        && !testAttribute(Qt::WA_StyleSheet);
    if (!keepable) {
        QPushButton::paintEvent(event);
        return;
    }

    QStyleOptionButton option;
    initStyleOption(&option);
    Look wanted { option.state,
                  int(option.features),
                  option.text,
                  size(),
                  font(),
                  palette(),
                  ground->palette().color(ground->backgroundRole()).rgba(),
                  QImage() };
    auto kept = std::find_if(m_looks.begin(), m_looks.end(),
                             [&wanted](const Look &look) { return look.sameAs(wanted); });
    if (kept == m_looks.end()) {
        wanted.picture = QImage(size(), QImage::Format_RGB32);
        wanted.picture.fill(QColor::fromRgba(wanted.ground));
        {
            // As QPushButton paints itself: a painter set up from the button, the style's
            // push button.
            QPainter painter(&wanted.picture);
            painter.setPen(QPen(palette().brush(foregroundRole()), 1));
            painter.setBackground(palette().brush(backgroundRole()));
            painter.setFont(QFont(font(), this));
            painter.setLayoutDirection(layoutDirection());
            style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
        }
        if (m_looks.size() >= MaxLooks)
            m_looks.erase(m_looks.begin());
        m_looks.push_back(std::move(wanted));
        kept = m_looks.end() - 1;
    } else {
        std::rotate(kept, kept + 1, m_looks.end());
        kept = m_looks.end() - 1;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, kept->picture);
}

} // namespace kv
