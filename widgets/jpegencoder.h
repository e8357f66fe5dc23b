// JPEG encoding with libjpeg: baseline JFIF files for the picture maker and tests.
#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace kv {

// Encodes the image as a baseline (sequential, not progressive) JFIF file, YCbCr without
// chroma subsampling so coloured edges stay sharp, 96 pixels per inch. Alpha is dropped
// (pixels are taken as opaque). quality is 1..100 (clamped). nullopt for a null image or
// any libjpeg failure. Reentrant; may be called from any thread.
std::optional<QByteArray> encodeJpeg(const QImage &image, int quality = 90);

} // namespace kv
