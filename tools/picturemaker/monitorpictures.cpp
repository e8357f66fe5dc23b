// The monitor previews: an empty screen and the readout window in both verdict colours.
#include "tools/picturemaker/monitorpictures.h"

#include "tools/picturemaker/canvas.h"

#include <QFontMetricsF>
#include <QPainterPath>

namespace kv::picturemaker {

namespace {

const QColor Outline(30, 34, 40);
// The screen spans x 22 to 254 and y 24 to 200, inside the bezel's 8 to 268 by 10 to 224; all
// screen contents, the clip and the glare are measured from it.
const QRectF Screen(22, 24, 232, 176);

// Draws the monitor and leaves the painter clipped to its screen.
void monitor(QPainter &painter)
{
    // The shadow is drawn first so that the stand's base paints over it.
    groundShadow(painter, QRectF(60, 276, 156, 20));

    // Stand.
    QPainterPath neck;
    // The neck widens from 32 pixels at the top (122 to 154) to 44 at the base (116 to 160), the
    // same box as its gradient.
    neck.moveTo(122, 220);
    neck.lineTo(154, 220);
    neck.lineTo(160, 270);
    neck.lineTo(116, 270);
    neck.closeSubpath();
    painter.setPen(QPen(Outline, 2));
    painter.setBrush(
        horizontalGradient(QRectF(116, 220, 44, 50), QColor(150, 156, 166), QColor(90, 96, 106)));
    painter.drawPath(neck);
    painter.setBrush(
        verticalGradient(QRectF(70, 266, 136, 18), QColor(170, 176, 186), QColor(96, 102, 112)));
    painter.drawRoundedRect(QRectF(70, 266, 136, 18), 8, 8);

    // Bezel.
    const QRectF bezel(8, 10, 260, 214);
    // The bezel is drawn after the neck so that it covers the neck's top edge between y 220 and
    // 224.
    painter.setBrush(verticalGradient(bezel, QColor(70, 74, 82), QColor(34, 36, 42)));
    painter.drawRoundedRect(bezel, 10, 10);
    // From here on the pen is NoPen, and callers inherit that, so their screen fills get no
    // outline.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(120, 220, 120));
    painter.drawEllipse(QPointF(250, 212), 2.5, 2.5);

    painter.setBrush(QColor(16, 18, 22));
    painter.drawRect(Screen);
    painter.setClipRect(Screen);
}

void glare(QPainter &painter)
{
    // A quadrilateral that is 110 pixels wide along the top edge and 30 along the bottom, filled
    // white at alpha 18 so the content under it still shows.
    QPainterPath glint;
    glint.moveTo(Screen.left(), Screen.top());
    glint.lineTo(Screen.left() + 110, Screen.top());
    glint.lineTo(Screen.left() + 30, Screen.bottom());
    glint.lineTo(Screen.left(), Screen.bottom());
    glint.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 18));
    painter.drawPath(glint);
}

} // namespace

QImage emptyMonitorPicture()
{
    // The 276 x 300 canvas leaves room below the stand: the base ends at y 284 and the shadow at
    // 296.
    QImage image = whiteCanvas(276, 300);
    QPainter painter(&image);
    prepare(painter);
    monitor(painter);
    painter.setBrush(verticalGradient(Screen, QColor(38, 42, 50), QColor(14, 16, 20)));
    painter.drawRect(Screen);
    glare(painter);
    return image;
}

QImage readoutMonitorPicture(const QColor &background, const QColor &digits, const QString &text)
{
    QImage image = whiteCanvas(276, 300);
    QPainter painter(&image);
    prepare(painter);
    monitor(painter);

    // Desktop behind the window.
    painter.setPen(Qt::NoPen);
    painter.setBrush(verticalGradient(Screen, QColor(40, 70, 120), QColor(20, 36, 70)));
    painter.drawRect(Screen);

    // The readout window: title bar, digits, bottom strip with its exit button.
    const QRectF frame = Screen.adjusted(8, 8, -8, -8);
    painter.setBrush(QColor(0, 0, 0, 90));
    // The shadow is offset 3 pixels right and down; the screen clip cuts off whatever passes the
    // screen edge.
    painter.drawRect(frame.translated(3, 3));
    painter.setBrush(QColor(236, 238, 242));
    painter.setPen(QPen(QColor(90, 96, 108), 1));
    painter.drawRect(frame);
    const QRectF title(frame.left(), frame.top(), frame.width(), 16);
    painter.setPen(QColor(30, 34, 40));
    painter.setFont(sansFont(9));
    painter.drawText(title.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Differential"));
    painter.setFont(sansFont(10, true));
    painter.drawText(QRectF(title.right() - 18, title.top(), 16, 16), Qt::AlignCenter,
                     QStringLiteral("\u00d7"));

    // The client area sits below the 16 pixel title bar and inside the 1 pixel border: 214 x 143.
    const QRectF client = frame.adjusted(1, 16, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRect(client);

    const qreal stripHeight = 28;
    // With the 28 pixel strip and 4 pixel margins, the box is 202 wide and 143 - 28 - 8 = 107
    // tall.
    const QRectF digitsBox(client.left() + 6, client.top() + 4, client.width() - 12,
                           client.height() - stripHeight - 8);
    QFont font = sansFont(10, true);
    // Each pass tries one point larger and keeps that size only while the text stays under 92% of
    // the box width (about 186 of 202 pixels) and the line height fits. The first size that fails
    // ends the loop, so the font is the largest size that passed, never below 10.
    for (int size = 10; size < 200; ++size) {
        QFont bigger = sansFont(size + 1, true);
        const QFontMetricsF metrics(bigger);
        if (metrics.horizontalAdvance(text) >= digitsBox.width() * 0.92
            || metrics.height() > digitsBox.height())
            break;
        font = bigger;
    }
    painter.setFont(font);
    painter.setPen(digits);
    painter.drawText(digitsBox, Qt::AlignCenter, text);

    // The 68 x 20 button is centred horizontally and starts 4 pixels into the 28 pixel strip,
    // which leaves 4 pixels below it.
    const QRectF button(client.center().x() - 34, client.bottom() - stripHeight + 4, 68, 20);
    painter.setPen(QPen(QColor(110, 116, 126), 1));
    painter.setBrush(verticalGradient(button, QColor(252, 252, 252), QColor(214, 218, 224)));
    painter.drawRoundedRect(button, 3, 3);
    painter.setPen(QColor(20, 22, 26));
    painter.setFont(sansFont(8, true));
    painter.drawText(button, Qt::AlignCenter, QStringLiteral("Exit (Esc)"));

    // The glare is drawn last so that it lies over the window as well.
    glare(painter);
    return image;
}

} // namespace kv::picturemaker
