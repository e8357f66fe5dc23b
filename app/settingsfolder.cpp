/*
 * Creates the kv330 folder under the generic configuration location and makes it the process's
 * working folder. Returns a readable reason if either step fails and an empty string on success.
 */
#include "app/settingsfolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace kv {

QString useConfigFolderAsWorkingFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/kv330");
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create %1").arg(folder);
    if (::chdir(QFile::encodeName(folder).constData()) != 0)
        return QStringLiteral("cannot change to %1: %2")
            .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

} // namespace kv
