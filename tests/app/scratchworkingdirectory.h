// A scratch directory as the program's working directory, with a controller socket and a
// configuration folder of the test's own.
#pragma once

#include "tests/common/scratchdirectory.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace kv::test {

// Makes a fresh directory the working directory for the test's lifetime, and points the
// controller library at a socket and a configuration folder inside it.
class ScratchWorkingDirectory final
{
public:
    ScratchWorkingDirectory()
        : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(path());
        qputenv("KV330_SOCKET", QFile::encodeName(filePath(QStringLiteral("kv330.sock"))));
        // No hardware source from the developer's own configuration.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path()));
    }
    ~ScratchWorkingDirectory() { QDir::setCurrent(m_previous); }
    ScratchWorkingDirectory(const ScratchWorkingDirectory &) = delete;
    ScratchWorkingDirectory &operator=(const ScratchWorkingDirectory &) = delete;

    QString path() const { return QString::fromStdString(m_directory.path().string()); }
    QString filePath(const QString &name) const { return QDir(path()).filePath(name); }

private:
    ScratchDirectory m_directory = ScratchDirectory::forSockets();
    QString m_previous;
};

} // namespace kv::test
