// Start list files read through the base library's bounded reading, archives through libzip
// from memory.
#include "meet/startlistfile.h"

#include "base/errortext.h"
#include "base/readfile.h"

#include <QDir>

#include <zip.h>

#include <memory>
#include <string>
#include <vector>

namespace kv {

namespace {

using namespace Qt::Literals::StringLiterals;

// Deleter for the archive handle: zip_discard closes it without writing anything back, and frees
// the source it was opened from.
struct ArchiveClose
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
// Deleter that closes an opened member, so every return from the read loop releases it.
struct MemberClose
{
    void operator()(zip_file_t *member) const { zip_fclose(member); }
};

// True when the bytes begin with the ZIP signature of a local file header (PK 3 4) or, in an
// archive with no members, of the end-of-central-directory record (PK 5 6); fewer than four bytes
// is never a ZIP.
bool isZip(const std::string &bytes)
{
    return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K'
        && ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6));
}

// Whole mebibytes, rounded down: StartListUnpackedLimit, 100 << 20, shows as "100 MB".
QString megabytes(std::size_t bytes) { return QString::number(bytes >> 20) + u" MB"_s; }

// The one .lef of an archive, unpacked; the reason when there is not exactly one, or it
// would unpack to more than the limit.
struct Member
{
    // Set only once exactly one .lef is found; an empty error means text holds the whole unpacked
    // member.
    QString name;
    QByteArray text;
    QString error;
};

Member unpackLef(const std::string &bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The last argument 0 tells libzip not to free the buffer, so bytes must outlive the archive,
    // which it does within this call.
    zip_source_t *source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        const QString reason = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        return { {}, {}, u"not a readable ZIP archive: "_s + reason };
    }
    std::unique_ptr<zip_t, ArchiveClose> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        // When opening fails, the source is still the caller's to free; once the archive is open,
        // discarding it frees the source.
        zip_source_free(source);
        const QString reason = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        return { {}, {}, u"not a readable ZIP archive: "_s + reason };
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::vector<zip_uint64_t> lefs;
    QStringList names;
    // The sum of every member's stated size, .lef or not, checked against the limit before
    // anything unpacks.
    zip_uint64_t declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t status;
        zip_stat_init(&status);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &status) != 0)
            return { {},
                     {},
                     u"not a readable ZIP archive: "_s
                         + QString::fromLocal8Bit(zip_strerror(archive.get())) };
        if (status.valid & ZIP_STAT_SIZE)
            declared += status.size;
        const QString name = QString::fromUtf8(status.name ? status.name : "");
        if (name.endsWith(u".lef"_s, Qt::CaseInsensitive)) {
            lefs.push_back(static_cast<zip_uint64_t>(i));
            names.push_back(name);
        }
    }
    if (declared > StartListUnpackedLimit)
        return { {},
                 {},
                 u"its members unpack to more than "_s + megabytes(StartListUnpackedLimit) };
    if (lefs.empty())
        return { {}, {}, u"the archive holds no .lef file"_s };
    // Two or more .lef members are refused and their names listed; none is chosen.
    if (lefs.size() > 1)
        return { {},
                 {},
                 u"the archive holds more than one .lef file ("_s + names.join(u", "_s) + u')' };

    Member member { names.front(), {}, {} };
    std::unique_ptr<zip_file_t, MemberClose> file(zip_fopen_index(archive.get(), lefs.front(), 0));
    if (!file) {
        member.error = member.name + u": "_s + QString::fromLocal8Bit(zip_strerror(archive.get()));
        return member;
    }
    // The sizes an archive states may lie: what unpacks is counted as it comes.
    char buffer[64 * 1024];
    // Reads 64 KiB at a time and checks the limit before each append: with 10 bytes short of 100
    // MB held, a full chunk of 65536 ends the read and drops the text.
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            member.error
                = member.name + u": "_s + QString::fromLocal8Bit(zip_file_strerror(file.get()));
            return member;
        }
        if (got == 0)
            break;
        if (static_cast<std::size_t>(member.text.size()) + static_cast<std::size_t>(got)
            > StartListUnpackedLimit) {
            member.error
                = u"its members unpack to more than "_s + megabytes(StartListUnpackedLimit);
            member.text.clear();
            return member;
        }
        member.text.append(buffer, static_cast<qsizetype>(got));
    }
    return member;
}

} // namespace

LenexRead loadStartList(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    std::string bytes;
    ReadFileOptions options;
    options.limit = StartListFileLimit;
    const FileRead read = readWholeFile(path.toStdString(), bytes, options);
    if (!read.ok()) {
        // EFBIG gets the size message; any other error gets its system text.
        if (read.error == EFBIG)
            return { std::nullopt,
                     shown + u": the file is larger than "_s + megabytes(StartListFileLimit) };
        return { std::nullopt, shown + u": "_s + QString::fromStdString(errorText(read.error)) };
    }
    if (!isZip(bytes)) {
        // Not a ZIP: a name ending in .lxf is refused, and any other name is read as one Lenex
        // document.
        if (path.endsWith(u".lxf"_s, Qt::CaseInsensitive))
            return { std::nullopt, shown + u": not a ZIP archive, as a .lxf file is"_s };
        // fromRawData does not copy, so bytes must stay alive until readLenex returns.
        LenexRead lenex = readLenex(
            QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
        // The path is prefixed only when no start list came out.
        if (!lenex.startList)
            lenex.error = shown + u": "_s + lenex.error;
        return lenex;
    }
    Member member = unpackLef(bytes);
    if (!member.error.isEmpty())
        return { std::nullopt, shown + u": "_s + member.error };
    // Swapping with an empty string gives back the archive's memory before parsing, which clear()
    // would not.
    std::string().swap(bytes); // the archive's bytes are done with
    LenexRead lenex = readLenex(member.text);
    if (!lenex.startList)
        lenex.error = shown + u": "_s + member.name + u": "_s + lenex.error;
    return lenex;
}

} // namespace kv
