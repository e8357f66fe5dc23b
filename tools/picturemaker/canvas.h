// Drawing helpers shared by the picture maker's pictures.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>

namespace kv::picturemaker {

// A white RGB32 image of the given size.
QImage whiteCanvas(int width, int height);

// Sets up antialiased drawing on image.
void prepare(QPainter &painter);

// Bold or regular sans font of a pixel height, the same on every machine with DejaVu.
QFont sansFont(int pixelSize, bool bold = false);

// A vertical linear gradient brush from top to bottom colour over rect.
QBrush verticalGradient(const QRectF &rect, const QColor &top, const QColor &bottom);
QBrush horizontalGradient(const QRectF &rect, const QColor &left, const QColor &right);

// A soft shadow ellipse on the ground below an object.
void groundShadow(QPainter &painter, const QRectF &rect);

} // namespace kv::picturemaker
