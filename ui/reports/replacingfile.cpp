// The toolkit's writers writing through a temporary file.
#include "ui/reports/replacingfile.h"

namespace kv {

ReplacingFile::ReplacingFile(const QString &path, ExistingFile existing)
    : m_file(path.toStdString(), existing)
{
}

// Refused for any mode that includes reading or lacks writing, and when m_file cannot be opened;
// only then is the device marked open, so writeData never runs before m_file is ready.
bool ReplacingFile::open(OpenMode mode)
{
    if ((mode & ReadOnly) || !(mode & WriteOnly) || !m_file.open())
        return false;
    return QIODevice::open(mode);
}

QString ReplacingFile::commit()
{
    // Closed first so that no write can reach m_file after the commit.
    if (isOpen())
        QIODevice::close();
    if (!m_file.commit())
        return failure();
    return {};
}

QString ReplacingFile::failure() const { return QString::fromStdString(m_file.error()); }

qint64 ReplacingFile::readData(char *, qint64) { return -1; }

qint64 ReplacingFile::writeData(const char *data, qint64 size)
{
    if (!m_file.write(std::string_view(data, static_cast<std::size_t>(size))))
        return -1;
    return size;
}

} // namespace kv
