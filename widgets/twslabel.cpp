// TWSLabel: painting and property writes of the caption label.
#include "widgets/twslabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QList>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTextOption>

namespace kv {

namespace {

// The text handed to the layout, plus one underline range for each accelerator character it marks.
struct CaptionText
{
    QString text;
    QList<QTextLayout::FormatRange> underlines;
};

// The caption as it appears on its single line: line breaks become blanks instead of starting
// lines, and accelerator ampersands turn into underlined characters.
CaptionText displayedCaption(const QString &caption, bool showAccelChar)
{
    CaptionText out;
    out.text.reserve(caption.size());
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    // Example: "Sa&ve && exit" gives "Save & exit" with an underline on position 2, the 'v'; a
    // doubled ampersand yields one plain ampersand. Each break character is replaced on its own,
    // so "\r\n" becomes two blanks.
    for (qsizetype i = 0; i < caption.size(); ++i) {
        QChar c = caption.at(i);
        if (c == u'\r' || c == u'\n' || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator) {
            c = u' ';
        } else if (showAccelChar && c == u'&') {
            if (i + 1 >= caption.size())
                break; // a lone trailing ampersand marks nothing and is not drawn
            ++i;
            c = caption.at(i);
            if (c != u'&')
                out.underlines.append({ int(out.text.size()), 1, underline });
        }
        out.text.append(c);
    }
    return out;
}

// Each helper tests three of the nine alignments; paintEvent falls back to left and top for any
// alignment none of them names.
bool centredHorizontally(TWSAlignment a)
{
    return a == agTopCenter || a == agCenter || a == agBottomCenter;
}

bool rightAligned(TWSAlignment a)
{
    return a == agTopRight || a == agCenterRight || a == agBottomRight;
}

bool centredVertically(TWSAlignment a)
{
    return a == agCenterLeft || a == agCenter || a == agCenterRight;
}

bool bottomAligned(TWSAlignment a)
{
    return a == agBottomLeft || a == agBottomCenter || a == agBottomRight;
}

} // namespace

TWSLabel::TWSLabel(QWidget *parent)
    : QWidget(parent)
    , m_color(palette().color(QPalette::Window))
    , m_fontColor(palette().color(QPalette::WindowText))
{
    resize(30, 30);
}

void TWSLabel::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void TWSLabel::setAlignment(TWSAlignment alignment)
{
    // Setters that compare first skip a repaint when nothing changes; setCaption, setColor and
    // setFontColor always repaint.
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    update();
}

void TWSLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void TWSLabel::setFontColor(const QColor &color)
{
    m_fontColor = color;
    update();
}

void TWSLabel::setTransparent(bool transparent)
{
    if (transparent == m_transparent)
        return;
    m_transparent = transparent;
    // An opaque label covers its whole rectangle, so Qt need not paint the parent beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent, !transparent);
    update();
}

void TWSLabel::setShowAccelChar(bool show)
{
    if (show == m_showAccelChar)
        return;
    m_showAccelChar = show;
    update();
}

void TWSLabel::setOptions(TWSLabelOptions options)
{
    if (options == m_options)
        return;
    m_options = options;
    update();
}

void TWSLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // Dropping the layout forces laidOutCaption() to rebuild even when font() still compares
        // equal to the cached font.
        m_laidOut.layout.reset(); // the same font asked for may now resolve to another face
        update();
    }
    QWidget::changeEvent(event);
}

void TWSLabel::paintEvent(QPaintEvent *)
{
    // A paint that starts while another one is running on this label returns at once. Reset clears
    // the flag on every return below, including the early ones.
    if (m_painting)
        return;
    m_painting = true;
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset { m_painting };

    QPainter painter(this);
    const QRect box = rect();
    // A transparent label fills nothing, so the parent's pixels show around and under the caption.
    if (!m_transparent)
        painter.fillRect(box, m_color);
    if (m_caption.isEmpty())
        return;

    const LaidOutCaption &laidOut = laidOutCaption();
    if (!laidOut.valid)
        return;
    const int textWidth = laidOut.textWidth;
    const int textHeight = laidOut.textHeight;

    // Example: a box 100 wide and text 40 wide gives x = 30 when centred and x = 60 when right
    // aligned. Text wider than the box gives a smaller or negative offset, and the clip below
    // trims what overflows.
    int x = box.left();
    if (centredHorizontally(m_alignment))
        x = box.left() + (box.width() - textWidth) / 2;
    else if (rightAligned(m_alignment))
        x = box.left() + box.width() - textWidth;
    int y = box.top();
    if (centredVertically(m_alignment))
        y = box.top() + (box.height() - textHeight) / 2;
    else if (bottomAligned(m_alignment))
        y = box.top() + box.height() - textHeight;

    painter.setClipRect(box);
    // Tiles are tried only for captions without accelerator underlines. When GlyphTiles::draw
    // returns false it has drawn nothing, so the layout is drawn normally below.
    if (!laidOut.underlined
        && m_glyphTiles.draw(painter, *laidOut.layout, QPoint(x, y), m_fontColor))
        return;
    painter.setPen(m_fontColor);
    laidOut.layout->draw(&painter, QPointF(x, y));
}

const TWSLabel::LaidOutCaption &TWSLabel::laidOutCaption()
{
    const QFont labelFont = font();
    // The cache key is the caption, the accelerator setting and the font. Colours and alignment
    // are not part of it, because they are applied only at paint time.
    if (m_laidOut.layout && m_laidOut.caption == m_caption
        && m_laidOut.showAccelChar == m_showAccelChar && m_laidOut.font == labelFont)
        return m_laidOut;

    const CaptionText shown = displayedCaption(m_caption, m_showAccelChar);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // Tab stops fall every eight average character widths of the label's font.
    option.setTabStopDistance(8 * QFontMetricsF(labelFont).averageCharWidth());

    // The widget is the layout's paint device, so its metrics are those of the label's screen.
    m_laidOut = LaidOutCaption { m_caption, m_showAccelChar, labelFont,
                                 std::make_unique<QTextLayout>(shown.text, labelFont, this) };
    QTextLayout &layout = *m_laidOut.layout;
    layout.setTextOption(option);
    layout.setFormats(shown.underlines);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        // No wrapping: the width only has to exceed any caption a screen can show.
        line.setLineWidth(1.0e6);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    // When no line could be created, the caption is marked invalid and paintEvent draws no text.
    m_laidOut.valid = line.isValid();
    m_laidOut.underlined = !shown.underlines.isEmpty();
    // The natural width is rounded to whole pixels, for example 41.6 to 42, for the integer
    // alignment arithmetic.
    m_laidOut.textWidth = m_laidOut.valid ? qRound(line.naturalTextWidth()) : 0;
    // The height comes from the font's metrics, not the line, so every caption in the same font is
    // placed at the same height whatever its characters.
    m_laidOut.textHeight = QFontMetrics(labelFont).height();
    return m_laidOut;
}

} // namespace kv
