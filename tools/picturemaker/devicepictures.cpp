// The device pictures: touchpad, starting block, start system, push button, controller.
#include "tools/picturemaker/devicepictures.h"

#include "tools/picturemaker/canvas.h"

#include <QPainterPath>
#include <QRadialGradient>

namespace kv::picturemaker {

namespace {

const QColor Outline(40, 46, 56);
const QColor PoolBlue(38, 132, 214);
const QColor PoolDeep(18, 88, 170);
const QColor Steel(176, 184, 194);

// Fills rect with a blue gradient, then draws translucent white wavy lines every 14 units,
// starting 10 below the top and stopping before 4 above the bottom; a rect from y 26 to 142 gets
// waves at 36, 50 and so on to 134, eight in all. Each wave chains 24-unit cubic segments and the
// loop checks only where a segment starts, so the last one can reach up to 24 units past the right
// edge.
void water(QPainter &painter, const QRectF &rect)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(verticalGradient(rect, PoolBlue, PoolDeep));
    painter.drawRect(rect);
    painter.setPen(QPen(QColor(255, 255, 255, 110), 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    for (qreal y = rect.top() + 10; y < rect.bottom() - 4; y += 14) {
        QPainterPath wave;
        wave.moveTo(rect.left(), y);
        for (qreal x = rect.left(); x < rect.right(); x += 24)
            wave.cubicTo(x + 6, y - 4, x + 18, y + 4, x + 24, y);
        painter.drawPath(wave);
    }
}

// Draws a row of 15 by 12 floats centred on y, one every 16 units, cycling red, white, blue,
// white; i advances with x so the colour follows position along the rope.
void laneRope(QPainter &painter, qreal y, qreal left, qreal right)
{
    const QColor colours[] = { QColor(214, 40, 40), Qt::white, QColor(30, 80, 200), Qt::white };
    painter.setPen(QPen(Outline, 1.2));
    int i = 0;
    for (qreal x = left; x < right; x += 16, ++i) {
        painter.setBrush(colours[i % 4]);
        painter.drawEllipse(QRectF(x, y - 6, 15, 12));
    }
}

} // namespace

QImage touchpadPicture()
{
    // Later shapes cover earlier ones, so the order is deck, water, pad, cable and last the lane
    // rope in front.
    QImage image = whiteCanvas(287, 142);
    QPainter painter(&image);
    prepare(painter);

    // Pool wall and deck edge.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(214, 220, 226));
    painter.drawRect(QRectF(0, 6, 287, 18));
    painter.setBrush(QColor(160, 170, 182));
    painter.drawRect(QRectF(0, 22, 287, 4));
    water(painter, QRectF(0, 26, 287, 116));

    // The pad hangs from the edge into the water.
    const QRectF pad(44, 14, 199, 104);
    // A dark translucent copy offset by (4, 5), drawn first, is the pad's shadow; the pen is still
    // NoPen, so it has no outline.
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawRoundedRect(pad.translated(4, 5), 8, 8);
    painter.setPen(QPen(Outline, 2));
    painter.setBrush(QColor(24, 26, 30));
    painter.drawRoundedRect(pad, 8, 8);
    // A 9-unit inset gives the face, 181 by 86 at (53, 23).
    const QRectF face = pad.adjusted(9, 9, -9, -9);
    painter.setPen(Qt::NoPen);
    painter.setBrush(verticalGradient(face, QColor(255, 224, 64), QColor(242, 184, 0)));
    painter.drawRoundedRect(face, 4, 4);
    // Pressure ribs across the face.
    painter.setPen(QPen(QColor(200, 150, 0, 150), 1.5));
    // Ribs every 8 units, from y 31 down to 103.
    for (qreal y = face.top() + 8; y < face.bottom() - 4; y += 8)
        painter.drawLine(QPointF(face.left() + 6, y), QPointF(face.right() - 6, y));

    // Lane target cross in the lane colour.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(24, 26, 30));
    // Vertical bar 8 wide, centred on the face and stopping 10 short of its top and bottom; the
    // horizontal bar below is 60 wide through the face centre.
    painter.drawRect(QRectF(face.center().x() - 4, face.top() + 10, 8, face.height() - 20));
    painter.drawRect(QRectF(face.center().x() - 30, face.center().y() - 4, 60, 8));

    // Lane number tag.
    const QRectF tag(pad.left() + 14, pad.top() + 16, 26, 26);
    painter.setBrush(QColor(30, 80, 200));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawEllipse(tag);
    painter.setFont(sansFont(16, true));
    painter.setPen(Qt::white);
    painter.drawText(tag, Qt::AlignCenter, QStringLiteral("4"));

    // Cable along the deck.
    painter.setPen(QPen(QColor(30, 30, 30), 4, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    QPainterPath cable;
    cable.moveTo(pad.right() - 20, pad.top());
    // The cable ends at x 287, the image's right edge, so it runs off the picture.
    cable.cubicTo(pad.right() - 16, 4, pad.right() + 10, 10, 287, 12);
    painter.drawPath(cable);

    // Starting at -6 puts the first float partly off the left edge; at y 132 the floats span 126
    // to 138, near the image bottom.
    laneRope(painter, 132, -6, 287);
    return image;
}

QImage startingBlockPicture()
{
    QImage image = whiteCanvas(204, 160);
    QPainter painter(&image);
    prepare(painter);

    // Deck and the pool to the right.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(214, 220, 226));
    painter.drawRect(QRectF(0, 146, 182, 14));
    // A narrow strip of water at the right; the pool edge drawn next overlaps its left side.
    water(painter, QRectF(182, 120, 22, 40));
    painter.setBrush(QColor(160, 170, 182));
    painter.drawRect(QRectF(176, 118, 8, 42));
    // Shadow first so the pedestal covers it.
    groundShadow(painter, QRectF(40, 138, 130, 16));

    // Pedestal.
    QPainterPath pedestal;
    // Trapezoid, 84 wide at the foot and 56 at the top.
    pedestal.moveTo(62, 148);
    pedestal.lineTo(76, 72);
    pedestal.lineTo(132, 72);
    pedestal.lineTo(146, 148);
    pedestal.closeSubpath();
    painter.setPen(QPen(Outline, 2));
    painter.setBrush(
        horizontalGradient(QRectF(62, 72, 84, 76), QColor(40, 110, 200), QColor(20, 64, 140)));
    painter.drawPath(pedestal);
    painter.setBrush(QColor(26, 34, 48));
    painter.drawRoundedRect(QRectF(56, 144, 96, 8), 3, 3);

    // Lane number plate.
    const QRectF plate(88, 92, 32, 32);
    painter.setBrush(Qt::white);
    painter.setPen(QPen(Outline, 1.5));
    painter.drawRoundedRect(plate, 4, 4);
    painter.setFont(sansFont(24, true));
    painter.setPen(QColor(20, 64, 140));
    painter.drawText(plate, Qt::AlignCenter, QStringLiteral("4"));

    // Slanted top, sloping down towards the water.
    QPainterPath top;
    // The left edge runs from y 44 to 58 and the right from 62 to 74, so the top slopes down to
    // the right, towards the water.
    top.moveTo(24, 44);
    top.lineTo(178, 62);
    top.lineTo(178, 74);
    top.lineTo(24, 58);
    top.closeSubpath();
    painter.setPen(QPen(Outline, 2));
    painter.setBrush(
        verticalGradient(QRectF(24, 44, 154, 30), QColor(250, 250, 252), QColor(196, 204, 214)));
    painter.drawPath(top);
    // Non-slip surface.
    painter.setPen(QPen(QColor(120, 130, 142), 1));
    // The top's upper edge falls 18 over 154 units, about 0.117 per unit, so each stroke 12 units
    // further right moves 1.4 down to follow the slope.
    for (int i = 0; i < 12; ++i) {
        const qreal x = 34 + i * 12;
        painter.drawLine(QPointF(x, 47.5 + i * 1.4), QPointF(x + 6, 48.2 + i * 1.4));
    }

    // Kick plate at the back.
    QPainterPath kick;
    // Drawn after the top so the kick plate overlaps its back end.
    kick.moveTo(40, 46);
    kick.lineTo(52, 18);
    kick.lineTo(66, 20);
    kick.lineTo(60, 48);
    kick.closeSubpath();
    painter.setPen(QPen(Outline, 2));
    painter.setBrush(
        verticalGradient(QRectF(40, 18, 26, 30), QColor(232, 236, 240), QColor(150, 160, 172)));
    painter.drawPath(kick);
    // A darker steel strut from the kick plate down onto the top.
    painter.setPen(QPen(Steel.darker(130), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(58, 40), QPointF(70, 52));

    // Backstroke grab handle at the front.
    QPainterPath handle;
    // Open path drawn three times: an 8-wide outline, a 5-wide steel core and a thin white
    // highlight shifted up-left by 1, giving a rounded tube; NoBrush keeps the open path from
    // being filled.
    handle.moveTo(150, 70);
    handle.lineTo(150, 84);
    handle.quadTo(150, 92, 158, 92);
    handle.lineTo(186, 92);
    handle.quadTo(192, 92, 192, 86);
    handle.lineTo(192, 72);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Outline, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(handle);
    painter.setPen(QPen(Steel, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(handle);
    painter.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(handle.translated(-1, -1));
    painter.setPen(QPen(Outline, 2));
    painter.setBrush(QColor(52, 58, 70));
    // Mounting blocks cover both ends of the handle.
    painter.drawRoundedRect(QRectF(144, 64, 12, 9), 2, 2);
    painter.drawRoundedRect(QRectF(186, 66, 12, 9), 2, 2);
    return image;
}

QImage startSystemPicture()
{
    QImage image = whiteCanvas(174, 169);
    QPainter painter(&image);
    prepare(painter);
    // Shadow first so the body and feet cover it.
    groundShadow(painter, QRectF(22, 152, 130, 14));

    // Strobe light on top, with its flash.
    const QPointF flash(87, 30);
    // A fading yellow disc of radius 30 for the flash, drawn before the dome.
    QRadialGradient glow(flash, 30);
    glow.setColorAt(0, QColor(255, 236, 120, 220));
    glow.setColorAt(1, QColor(255, 236, 120, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(flash, 30, 30);
    painter.setPen(QPen(QColor(255, 184, 0), 3, Qt::SolidLine, Qt::RoundCap));
    // Seven rays about the flash centre: rotate(-90) points the x axis up and (i - 3) * 26 fans
    // them from -78 to +78 degrees about vertical; each runs 24 to 34 units out, and save and
    // restore undo each rotation.
    for (int i = 0; i < 7; ++i) {
        painter.save();
        painter.translate(flash);
        painter.rotate(-90 + (i - 3) * 26);
        painter.drawLine(QPointF(24, 0), QPointF(34, 0));
        painter.restore();
    }
    QPainterPath dome;
    dome.moveTo(69, 48);
    dome.lineTo(69, 32);
    // Arc over the rect's top half from the left point (69, 32) clockwise to the right point (105,
    // 32), giving straight sides and a round top.
    dome.arcTo(QRectF(69, 14, 36, 36), 180, -180);
    dome.lineTo(105, 48);
    dome.closeSubpath();
    painter.setPen(QPen(Outline, 2));
    painter.setBrush(
        verticalGradient(QRectF(69, 14, 36, 34), QColor(255, 252, 220), QColor(255, 150, 40)));
    painter.drawPath(dome);
    painter.setBrush(QColor(52, 58, 70));
    painter.drawRoundedRect(QRectF(63, 46, 48, 8), 2, 2);

    // Speaker body.
    const QRectF body(26, 54, 122, 98);
    painter.setBrush(verticalGradient(body, QColor(74, 84, 100), QColor(36, 42, 54)));
    painter.drawRoundedRect(body, 10, 10);

    // Horn grille.
    const QPointF centre(70, 103);
    painter.setBrush(QColor(22, 26, 32));
    painter.setPen(QPen(Steel, 3));
    painter.drawEllipse(centre, 34, 34);
    painter.setPen(QPen(QColor(90, 100, 116), 1.5));
    painter.setBrush(Qt::NoBrush);
    // Rings at radius 8, 14, 20 and 26 inside the 34-unit grille.
    for (int r = 8; r < 32; r += 6)
        painter.drawEllipse(centre, r, r);
    painter.setBrush(QColor(120, 130, 146));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(centre, 6, 6);

    // Start button and status lamp on the right of the body.
    painter.setPen(QPen(Outline, 2));
    painter.setBrush(QColor(20, 170, 70));
    painter.drawEllipse(QPointF(126, 86), 11, 11);
    painter.setBrush(QColor(230, 40, 40));
    painter.drawEllipse(QPointF(126, 118), 6, 6);
    painter.setPen(Qt::white);
    painter.setFont(sansFont(8, true));
    painter.drawText(QRectF(108, 130, 36, 12), Qt::AlignCenter, QStringLiteral("START"));

    // Feet.
    painter.setPen(QPen(Outline, 2));
    painter.setBrush(QColor(52, 58, 70));
    // Feet overlap the body's lower edge at 152 and sit in front of it.
    painter.drawRoundedRect(QRectF(34, 150, 22, 8), 3, 3);
    painter.drawRoundedRect(QRectF(118, 150, 22, 8), 3, 3);
    return image;
}

QImage pushButtonPicture()
{
    QImage image = whiteCanvas(174, 174);
    QPainter painter(&image);
    prepare(painter);
    // Shadow, then cable, so the box covers both.
    groundShadow(painter, QRectF(14, 150, 146, 18));

    // Cable leaving the box.
    painter.setPen(QPen(QColor(30, 30, 30), 5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    QPainterPath cable;
    cable.moveTo(140, 140);
    cable.cubicTo(160, 150, 150, 168, 174, 170);
    painter.drawPath(cable);

    // Box with its front side.
    const QRectF side(20, 100, 134, 50);
    painter.setPen(QPen(Outline, 2));
    painter.setBrush(verticalGradient(side, QColor(236, 176, 0), QColor(190, 130, 0)));
    painter.drawRoundedRect(side, 10, 10);
    const QRectF lid(20, 70, 134, 60);
    painter.setBrush(verticalGradient(lid, QColor(255, 226, 80), QColor(250, 196, 20)));
    painter.drawRoundedRect(lid, 12, 12);
    painter.setPen(QColor(120, 80, 0));
    painter.setFont(sansFont(11, true));
    painter.drawText(QRectF(20, 128, 134, 20), Qt::AlignCenter, QStringLiteral("PUSH"));

    // Collar and the big round button.
    painter.setPen(QPen(Outline, 2));
    painter.setBrush(QColor(40, 44, 52));
    // Dark collar ellipse behind the button.
    painter.drawEllipse(QRectF(36, 70, 102, 50));
    // Cylinder outline: up the left side, clockwise over the upper half of the top ellipse (arcTo
    // adds a short line from (44, 60) to its start at (44, 56)), down the right side, then
    // clockwise through the lower half of the bottom ellipse back to the left.
    QPainterPath cap;
    cap.moveTo(44, 92);
    cap.lineTo(44, 60);
    cap.arcTo(QRectF(44, 34, 86, 44), 180, -180);
    cap.lineTo(130, 92);
    cap.arcTo(QRectF(44, 70, 86, 44), 0, -180);
    cap.closeSubpath();
    painter.setBrush(
        verticalGradient(QRectF(44, 34, 86, 80), QColor(236, 56, 48), QColor(150, 16, 16)));
    painter.drawPath(cap);
    QRadialGradient shine(QPointF(72, 46), 40);
    shine.setColorAt(0, QColor(255, 150, 140));
    shine.setColorAt(1, QColor(220, 30, 30));
    painter.setBrush(shine);
    // The top face is drawn over the cap, with its radial shine centred towards the upper left.
    painter.drawEllipse(QRectF(44, 34, 86, 44));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 150));
    painter.drawEllipse(QRectF(60, 40, 30, 10));
    return image;
}

QImage controllerPicture()
{
    QImage image = whiteCanvas(420, 646);
    QPainter painter(&image);
    prepare(painter);
    // Shadow and cable first so the enclosure hides the cable's start at (150, 560).
    groundShadow(painter, QRectF(40, 596, 340, 40));

    // Cable from the bottom, leaving to the lower right.
    painter.setBrush(Qt::NoBrush);
    QPainterPath cable;
    cable.moveTo(150, 560);
    cable.cubicTo(150, 640, 300, 580, 330, 646);
    // Two strokes of one path, a 16-wide dark one and a 4-wide lighter one shifted (-3, -2), give
    // a cable with a highlight; flat caps keep its end square at the image edge.
    painter.setPen(QPen(QColor(20, 20, 24), 16, Qt::SolidLine, Qt::FlatCap));
    painter.drawPath(cable);
    painter.setPen(QPen(QColor(80, 84, 92), 4, Qt::SolidLine, Qt::FlatCap));
    painter.drawPath(cable.translated(-3, -2));

    // Enclosure.
    const QRectF box(60, 30, 300, 574);
    painter.setPen(QPen(Outline, 4));
    painter.setBrush(horizontalGradient(box, QColor(70, 104, 150), QColor(36, 62, 102)));
    painter.drawRoundedRect(box, 26, 26);
    // A 22-unit inset gives the front panel, 256 by 530 at (82, 52).
    const QRectF front = box.adjusted(22, 22, -22, -22);
    painter.setPen(QPen(QColor(24, 40, 70), 2));
    painter.setBrush(verticalGradient(front, QColor(214, 222, 232), QColor(168, 180, 196)));
    painter.drawRoundedRect(front, 14, 14);

    // Corner screws.
    painter.setPen(QPen(Outline, 2));
    painter.setBrush(Steel);
    // A screw 16 units in from each panel corner, each with a diagonal slot.
    for (const QPointF &p :
         { front.topLeft() + QPointF(16, 16), front.topRight() + QPointF(-16, 16),
           front.bottomLeft() + QPointF(16, -16), front.bottomRight() + QPointF(-16, -16) }) {
        painter.drawEllipse(p, 7, 7);
        painter.drawLine(p + QPointF(-4, -4), p + QPointF(4, 4));
    }

    // Name plate.
    painter.setPen(QColor(24, 40, 70));
    painter.setFont(sansFont(46, true));
    painter.drawText(QRectF(front.left(), 80, front.width(), 60), Qt::AlignCenter,
                     QStringLiteral("KV330"));
    painter.setFont(sansFont(15));
    painter.drawText(QRectF(front.left(), 136, front.width(), 22), Qt::AlignCenter,
                     QStringLiteral("TIMING CONTROLLER"));

    // Small display.
    const QRectF bezel(110, 180, 200, 92);
    painter.setPen(QPen(Outline, 3));
    painter.setBrush(QColor(36, 40, 48));
    painter.drawRoundedRect(bezel, 10, 10);
    // A 14-unit inset of the bezel, 172 by 64 at (124, 194).
    const QRectF lcd = bezel.adjusted(14, 14, -14, -14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(verticalGradient(lcd, QColor(196, 226, 150), QColor(150, 192, 104)));
    painter.drawRoundedRect(lcd, 4, 4);
    painter.setPen(QColor(30, 50, 20));
    painter.setFont(sansFont(44, true));
    painter.drawText(lcd, Qt::AlignCenter, QStringLiteral("0.30"));

    // Status lamps.
    painter.setPen(QPen(Outline, 2));
    painter.setBrush(QColor(40, 220, 80));
    painter.drawEllipse(QPointF(150, 306), 9, 9);
    painter.setBrush(QColor(250, 180, 20));
    painter.drawEllipse(QPointF(270, 306), 9, 9);

    // The two input sockets, labelled.
    const QPointF sockets[] = { QPointF(150, 420), QPointF(270, 420) };
    for (int i = 0; i < 2; ++i) {
        const QPointF c = sockets[i];
        painter.setPen(QPen(Outline, 3));
        painter.setBrush(Steel);
        painter.drawEllipse(c, 38, 38);
        painter.setBrush(QColor(40, 44, 52));
        painter.drawEllipse(c, 26, 26);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(214, 190, 110));
        for (int pin = 0; pin < 4; ++pin) {
            // Pins sit on the diagonals 9 units from the centre: pin 0 at (-9, -9), 1 at (9, -9),
            // 2 at (-9, 9), 3 at (9, 9).
            const QPointF offset(pin % 2 == 0 ? -9 : 9, pin < 2 ? -9 : 9);
            painter.drawEllipse(c + offset, 4, 4);
        }
        // The label starts 48 below the socket centre, 10 below its 38-unit ring.
        const QRectF label(c.x() - 24, c.y() + 48, 48, 48);
        painter.setPen(QPen(Outline, 2));
        // Input 1 is blue and input 2 red.
        painter.setBrush(i == 0 ? QColor(30, 80, 200) : QColor(214, 40, 40));
        painter.drawRoundedRect(label, 8, 8);
        painter.setPen(Qt::white);
        painter.setFont(sansFont(34, true));
        painter.drawText(label, Qt::AlignCenter, QString::number(i + 1));
    }
    painter.setPen(QColor(24, 40, 70));
    painter.setFont(sansFont(15, true));
    // The heading at y 350 sits above the sockets, whose rings start at 382.
    painter.drawText(QRectF(front.left(), 350, front.width(), 20), Qt::AlignCenter,
                     QStringLiteral("INPUTS"));

    // Power socket where the cable enters.
    painter.setPen(QPen(Outline, 3));
    painter.setBrush(QColor(40, 44, 52));
    // Drawn last over the cable's start point (150, 560), so the cable appears to plug into it.
    painter.drawRoundedRect(QRectF(130, 540, 40, 26), 5, 5);
    return image;
}

} // namespace kv::picturemaker
