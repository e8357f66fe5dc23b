// The application icon: a stopwatch with a lime readout segment on pool blue.
#pragma once

#include <QByteArray>
#include <QImage>

namespace kv::picturemaker {

// The icon at side x side pixels with a transparent surround.
QImage appIcon(int side);
// The same drawing as a 256 x 256 SVG document.
QByteArray appIconSvg();

} // namespace kv::picturemaker
