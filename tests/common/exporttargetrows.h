// The rows every data-driven export test of a window runs: what may stand at the target's
// name, whether the disk is full, and the reason the export must give (empty: written).
#pragma once

#include "tests/common/exporttargets.h"

#include <QtTest>

namespace kv::test {

// `what` names the exported file in the rows' names ("report", "sheet").
inline void addExportTargetRows(const QString &what)
{
    QTest::addColumn<TargetKind>("kind");
    QTest::addColumn<bool>("diskFull");
    QTest::addColumn<QString>("reason");
    const QString full = QStringLiteral("File too large");
    const auto row = [&what](const char *name) -> QTestData & {
        return QTest::newRow(qPrintable(QString::fromLatin1(name).arg(what)));
    };
    row("older %1 replaced") << TargetKind::RegularFile << false << QString();
    row("older %1 kept on a full disk") << TargetKind::RegularFile << true << full;
    row("new %1 on a full disk") << TargetKind::Missing << true << full;
    row("named pipe refused") << TargetKind::Fifo << false
                              << QStringLiteral(
                                     "is a named pipe, not a regular file; it is left as it is");
    row("link writes the %1 it points to") << TargetKind::LinkToFile << false << QString();
    row("link and its %1 kept on a full disk") << TargetKind::LinkToFile << true << full;
}

} // namespace kv::test
