// The program's pictures compiled in as resources, and filling picture lists with them.
#pragma once

#include "widgets/twsgraphiclist.h"

#include <QIcon>
#include <QStringList>

namespace kv {

// Resource paths of the device pictures in list order: touchpad, starting block, start
// system, push button (indexes equal the InputType codes), then the controller.
QStringList devicePicturePaths();
// Resource paths of the monitor previews: empty screen, acceptable readout, early readout.
QStringList monitorPicturePaths();

// Replaces the list's entries with the five device pictures and their names. Returns false
// when a resource is missing (the entry is then kept without a picture).
bool loadDevicePictures(TWSGraphicList &list);
// Replaces the list's entries with the three monitor previews (no names).
bool loadMonitorPictures(TWSGraphicList &list);

// The application icon (256 and 48 pixel bitmaps).
QIcon applicationIcon();

} // namespace kv
