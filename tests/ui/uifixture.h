// What the window tests share: a scratch working directory and a controller socket of the
// test's own.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace uitest {

// Makes a fresh directory the working directory for the test's lifetime, and points the
// controller library at a socket and a configuration folder inside it.
class ScratchDirectory
{
public:
    ScratchDirectory()
        : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(m_dir.path());
        qputenv("KV330_SOCKET", QFile::encodeName(m_dir.filePath(QStringLiteral("kv330.sock"))));
        // No hardware source from the developer's own configuration.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
    }
    ~ScratchDirectory() { QDir::setCurrent(m_previous); }
    ScratchDirectory(const ScratchDirectory &) = delete;
    ScratchDirectory &operator=(const ScratchDirectory &) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QString m_previous;
    QTemporaryDir m_dir;
};

} // namespace uitest
