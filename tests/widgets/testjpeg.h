// Test pictures: synthetic JPEG files of known colours, in every colour model and mode.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>

namespace testjpeg {

enum class Kind { Baseline, Progressive, Grayscale, Cmyk };

// Encodes with libjpeg directly at quality 100 without chroma subsampling.
QByteArray encode(const QImage &image, Kind kind);

// Distinct, well separated colours for the blocks of blockPicture().
QList<QColor> blockColours();
// columns x rows solid blocks of side pixels each, colours from blockColours() row by row.
QImage blockPicture(int columns, int rows, int side);

// A copy of the JPEG with the frame header's height and width replaced.
QByteArray withFrameSize(QByteArray jpeg, int width, int height);

// True when every channel differs by at most tolerance.
bool near(QRgb a, QRgb b, int tolerance = 6);

} // namespace testjpeg
