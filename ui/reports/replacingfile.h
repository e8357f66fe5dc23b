// A file for the toolkit's writers (PDF, PNG) that takes the target's name only once it is
// written whole and synced, so a failure never costs the file that was there.
#pragma once

#include "storage/filereplacement.h"

#include <QIODevice>
#include <QString>

namespace kv {

class ReplacingFile final : public QIODevice
{
    Q_OBJECT

public:
    explicit ReplacingFile(const QString &path, ExistingFile existing = ExistingFile::Replace);

    // Write-only; refused (with the reason in commit()'s words) for a target that is not a
    // regular file or a folder that cannot take a new file.
    bool open(OpenMode mode) override;
    // Gives the written file the target's name; the reason in one line, or empty on success.
    // Whatever failed first (open, a write, the sync, the rename) is the reason.
    QString commit();
    // The first failure's reason in one line; empty while nothing failed.
    QString failure() const;
    // The failure's errno, 0 while nothing failed.
    int failureNumber() const { return m_file.errorNumber(); }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    FileReplacement m_file;
};

} // namespace kv
