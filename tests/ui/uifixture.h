// What the window tests share: a clock the test sets, a scratch working directory and
// a controller socket of the test's own.
#pragma once

#include "core/wallclock.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <atomic>

namespace uitest {

// Reads as the time the test set last; safe to read from the library's thread.
class ManualClock final : public kv::WallClock
{
public:
    kv::ClockReading now() override
    {
        const int ms = m_millisecondsOfDay.load();
        return { ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000 };
    }
    void setMilliseconds(int millisecondsOfDay) { m_millisecondsOfDay = millisecondsOfDay; }

private:
    std::atomic<int> m_millisecondsOfDay { 100'000 };
};

// Makes a fresh directory the working directory for the test's lifetime, and points the
// controller library at a socket inside it.
class ScratchDirectory
{
public:
    ScratchDirectory()
        : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(m_dir.path());
        qputenv("KV330_SOCKET", QFile::encodeName(m_dir.filePath(QStringLiteral("kv330.sock"))));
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
