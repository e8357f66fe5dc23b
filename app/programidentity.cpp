/*
 * Names the application and picks the journal folder under the generic data location. Before
 * returning it, moves the old folder's files to the new name and prints each problem with the move
 * on standard error.
 */
#include "app/programidentity.h"

#include "storage/journalfolder.h"
#include "ui/shared/applicationtitle.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdio>
#include <string>

namespace kv {

void setApplicationIdentity() { QCoreApplication::setApplicationName(ApplicationTitle); }

QString defaultJournalDirectory()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder = data + QStringLiteral("/kv330");
    const JournalMove move = moveJournalFolder(
        (data + QStringLiteral("/KV330 Vivido Vizid")).toStdString(), folder.toStdString());
    for (const std::string &problem : move.problems)
        std::fprintf(stderr, "kv330-vivido-vizid: journal folder: %s\n", problem.c_str());
    // The new folder is returned even when some files stayed in the old one.
    return folder;
}

} // namespace kv
