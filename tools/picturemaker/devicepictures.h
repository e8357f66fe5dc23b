// The device pictures: touchpad, starting block, start system, push button, controller.
#pragma once

#include <QImage>

namespace kv::picturemaker {

QImage touchpadPicture(); // 287 x 142
QImage startingBlockPicture(); // 204 x 160
QImage startSystemPicture(); // 174 x 169
QImage pushButtonPicture(); // 174 x 174
QImage controllerPicture(); // 420 x 646

} // namespace kv::picturemaker
