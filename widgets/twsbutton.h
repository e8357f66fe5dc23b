// TWSButton: a push button that keeps the pictures of the looks it has drawn.
#pragma once

#include <QFont>
#include <QImage>
#include <QPalette>
#include <QPushButton>
#include <QSize>
#include <QString>
#include <QStyle>

#include <vector>

namespace kv {

// Drawing a push button through the style costs a window that changes colour with every
// measurement a good part of its repaint, though the button only ever shows a few looks.
// Each look (the button's state, text, size, font and colours, and the plain colour it
// stands on) is drawn once, on that colour, and put back as that picture. A look that
// cannot be kept so (a parent that does not fill itself with one colour, a scaled screen)
// is drawn by the style every time. Keeps at most MaxLooks pictures. GUI thread only.
class TWSButton final : public QPushButton
{
    Q_OBJECT

public:
    static constexpr std::size_t MaxLooks = 8;

    explicit TWSButton(const QString &text, QWidget *parent = nullptr);

    int keptLooks() const { return int(m_looks.size()); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Look
    {
        QStyle::State state;
        int features = 0;
        QString text;
        QSize size;
        QFont font;
        QPalette colours;
        QRgb ground = 0; // the colour the button stands on
        QImage picture;
        bool sameAs(const Look &other) const;
    };

    std::vector<Look> m_looks; // the most recently used last
};

} // namespace kv
