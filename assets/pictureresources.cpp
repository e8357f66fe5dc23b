// The program's pictures compiled in as resources, and filling picture lists with them.
#include "assets/pictureresources.h"

#include <QFile>

namespace kv {

namespace {

// Reads every path into an entry; a missing resource leaves its entry without a picture so
// the other indexes keep their meaning.
bool load(TWSGraphicList &list, const QStringList &paths, const QStringList &names)
{
    bool complete = true;
    QList<TWSGraphicListItem> items;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        TWSGraphicListItem item;
        item.Name = names.value(i);
        QFile file(paths.at(i));
        if (file.open(QIODevice::ReadOnly))
            item.Picture = file.readAll();
        complete = complete && !item.Picture.isEmpty();
        items.append(item);
    }
    list.setGraphics(items);
    return complete;
}

} // namespace

QStringList devicePicturePaths()
{
    return { QStringLiteral(":/pictures/touchpad.jpg"),
             QStringLiteral(":/pictures/startingblock.jpg"),
             QStringLiteral(":/pictures/startsystem.jpg"),
             QStringLiteral(":/pictures/pushbutton.jpg"),
             QStringLiteral(":/pictures/controller.jpg") };
}

QStringList monitorPicturePaths()
{
    return { QStringLiteral(":/pictures/monitor-empty.jpg"),
             QStringLiteral(":/pictures/monitor-acceptable.jpg"),
             QStringLiteral(":/pictures/monitor-early.jpg") };
}

bool loadDevicePictures(TWSGraphicList &list)
{
    return load(list, devicePicturePaths(),
                { QStringLiteral("Touchpad"), QStringLiteral("Starting Block"),
                  QStringLiteral("Start System"), QStringLiteral("Push Button"),
                  QStringLiteral("KV330") });
}

bool loadMonitorPictures(TWSGraphicList &list) { return load(list, monitorPicturePaths(), {}); }

QIcon applicationIcon()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/pictures/icon.png"), QSize(256, 256));
    icon.addFile(QStringLiteral(":/pictures/icon-48.png"), QSize(48, 48));
    return icon;
}

} // namespace kv
