// JPEG decoding with libjpeg: picture size from the header and full-size decoding.
#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>

#include <optional>

namespace kv {

// Largest picture accepted, checked from the header before anything is allocated.
inline constexpr int MaxJpegSide = 16384;
inline constexpr qint64 MaxJpegPixels = 64LL * 1024 * 1024;

// Size in pixels from the frame header; nullopt when the data is not a readable JPEG,
// uses a colour model we do not decode (CMYK, YCCK) or exceeds the limits above.
// Reentrant; may be called from any thread.
std::optional<QSize> readJpegSize(QByteArrayView jpeg);

// Decodes a baseline or progressive JPEG (YCbCr, RGB or grayscale) at full size into an
// RGB32 image. Any fault in the data, including truncation and data libjpeg would have to
// patch up with a warning, gives nullopt; the process never ends and nothing leaks.
// Reentrant; may be called from any thread.
std::optional<QImage> decodeJpeg(QByteArrayView jpeg);

} // namespace kv
