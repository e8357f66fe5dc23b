// TWSLabel: a light caption label that draws one line of text in its colours, aligned in its box.
#pragma once

#include "widgets/glyphtiles.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace kv {

// Placement of the caption inside the label's box, in ordinal order.
enum TWSAlignment : std::uint8_t {
    agTopLeft,
    agTopCenter,
    agTopRight,
    agCenterLeft,
    agCenter,
    agCenterRight,
    agBottomLeft,
    agBottomCenter,
    agBottomRight,
};

// Caption options; none of them changes the drawing (the caption is never shortened).
enum TWSLabelOption : std::uint8_t {
    loPathEllipsis = 0x1,
    loEndEllipsis = 0x2,
    loEditControl = 0x4,
};
using TWSLabelOptions = std::uint8_t; // set of TWSLabelOption bits

// A child widget painting inside its own rectangle. Opaque (Transparent false) it fills the
// whole rectangle with Color, then draws Caption on one line in the widget's font
// (QWidget::font(), which is the label's Font) and fontColor(), clipped to the rectangle.
// Every write asks for a paint with the window's next frame (update()), so a readout that
// changes colour, text and size for one differential is painted once and a flood of them
// cannot stall the window. GUI thread only; the parent owns it.
class TWSLabel final : public QWidget
{
    Q_OBJECT

public:
    explicit TWSLabel(QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

    TWSAlignment alignment() const { return m_alignment; }
    void setAlignment(TWSAlignment alignment);

    // Background fill of an opaque label; defaults to the parent's window colour.
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    // Font.Color: colour of the glyphs; defaults to the palette's window-text colour.
    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor &color);

    bool transparent() const { return m_transparent; }
    void setTransparent(bool transparent);

    // True: "&x" underlines x and "&&" draws one '&'. False: ampersands are drawn as they are.
    bool showAccelChar() const { return m_showAccelChar; }
    void setShowAccelChar(bool show);

    TWSLabelOptions options() const { return m_options; }
    void setOptions(TWSLabelOptions options);

    // Kept for the form's description; the label never sizes itself, its box is set by the
    // owner.
    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool autoSize) { m_autoSize = autoSize; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The caption laid out on its line, kept while the caption, its ampersands and the font
    // stay: a label repainted for a new colour does not lay its text out again.
    struct LaidOutCaption
    {
        QString caption;
        bool showAccelChar = true;
        QFont font;
        std::unique_ptr<QTextLayout> layout;
        bool valid = false;
        bool underlined = false;
        int textWidth = 0;
        int textHeight = 0;
    };
    const LaidOutCaption &laidOutCaption();

    QString m_caption;
    TWSAlignment m_alignment = agTopLeft;
    QColor m_color;
    QColor m_fontColor;
    bool m_transparent = true;
    bool m_showAccelChar = true;
    TWSLabelOptions m_options = 0;
    bool m_autoSize = true;
    bool m_painting = false;
    GlyphTiles m_glyphTiles; // big digits are blended from tiles, not filled anew
    LaidOutCaption m_laidOut;
};

} // namespace kv
