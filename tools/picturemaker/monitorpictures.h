// The monitor previews: an empty screen and the readout window in both verdict colours.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace kv::picturemaker {

QImage emptyMonitorPicture(); // 276 x 300, dark screen
// 276 x 300, the readout window filling the screen with digits on its verdict colour.
QImage readoutMonitorPicture(const QColor &background, const QColor &digits, const QString &text);

} // namespace kv::picturemaker
