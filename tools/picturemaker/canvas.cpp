// Drawing helpers shared by the picture maker's pictures.
#include "tools/picturemaker/canvas.h"

#include <QLinearGradient>
#include <QRadialGradient>

namespace kv::picturemaker {

// RGB32 has no alpha channel, so the white fill gives an opaque background.
QImage whiteCanvas(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Render hints affect only drawing done after they are set, so call this before painting.
void prepare(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

QFont sansFont(int pixelSize, bool bold)
{
    // The family is requested by name; with hinting off, glyph outlines are not snapped to the
    // pixel grid, so text depends less on each machine's hinting settings.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QBrush verticalGradient(const QRectF &rect, const QColor &top, const QColor &bottom)
{
    // The gradient lives in the painter's current coordinates and spans the rect's top to bottom
    // edge; beyond it the end colours continue.
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

QBrush horizontalGradient(const QRectF &rect, const QColor &left, const QColor &right)
{
    QLinearGradient gradient(rect.topLeft(), rect.topRight());
    gradient.setColorAt(0, left);
    gradient.setColorAt(1, right);
    return gradient;
}

// Paints a circle as wide as rect with a radial fade from translucent black to clear, then
// squashes it vertically about the centre by height over width so it fills rect as an ellipse; for
// 130 by 16 the scale is about 0.12. save and restore keep the transform from leaking.
void groundShadow(QPainter &painter, const QRectF &rect)
{
    QRadialGradient gradient(rect.center(), rect.width() / 2);
    gradient.setColorAt(0, QColor(0, 0, 0, 70));
    gradient.setColorAt(1, QColor(0, 0, 0, 0));
    painter.save();
    painter.translate(rect.center());
    painter.scale(1.0, rect.height() / rect.width());
    painter.translate(-rect.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(
        QRectF(rect.left(), rect.center().y() - rect.width() / 2, rect.width(), rect.width()));
    painter.restore();
}

} // namespace kv::picturemaker
