// Start list files: a .lef and a .lxf of the same meet read alike; archives and files that
// are broken or hostile are refused in one line, within bounded time and memory.
#include "meet/startlistfile.h"
#include "tests/common/filebytes.h"
#include "tests/common/scratchdirectory.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

using namespace kv;
namespace fs = std::filesystem;
using kv::test::readFile;
using kv::test::writeFile;

namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

// An archive of these members, compressed fast: a test's big member is all zeros.
void writeArchive(const fs::path &path, const Members &members)
{
    // Builds a ZIP archive at path with one member per name and text pair, and stops the test if
    // libzip refuses any step.
    int error = 0;
    zip_t *archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_TRUE(archive) << error;
    for (const auto &[name, text] : members) {
        // With a last argument of 0, libzip does not free the buffer, and it reads the sources
        // only in zip_close, so each text must outlive that call; the members vector lives until
        // then.
        zip_source_t *source = zip_source_buffer(archive, text.data(), text.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0);
        // Deflate at level 1, the fastest, keeps packing the 100 MB member of zeros quick;
        // ZIP_FL_OVERWRITE lets a repeated name replace the earlier member.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    }
    // A nonzero result means the archive was not written, so the test stops here.
    ASSERT_EQ(zip_close(archive), 0);
}

// The archive with every member's unpacked size stated as `size`, as a hostile one may.
void understateSizes(const fs::path &path, std::uint32_t size)
{
    std::string bytes = readFile(path);
    // Writes size into the four bytes at offset past each place the signature occurs, low byte
    // first: 1000 is written as E8 03 00 00.
    const auto patch = [&](const std::string &signature, std::size_t offset) {
        for (std::size_t at = bytes.find(signature); at != std::string::npos;
             at = bytes.find(signature, at + 4)) {
            for (int i = 0; i < 4; ++i)
                bytes[at + offset + static_cast<std::size_t>(i)]
                    = static_cast<char>(size >> (8 * i));
        }
    };
    // In the ZIP format, a local file header keeps the unpacked size at offset 22 and a central
    // directory entry keeps it at offset 24, so both claim the small size.
    patch(std::string("PK\x03\x04", 4), 22);
    patch(std::string("PK\x01\x02", 4), 24);
    writeFile(path, bytes);
}

// The sample start list document as bytes, used as the .lef member of several archives.
std::string sample() { return readFile(KV_SAMPLE_START_LIST); }

// Expects the file to be refused and returns the one-line reason.
QString errorOf(const fs::path &path)
{
    const LenexRead read = loadStartList(QString::fromStdString(path.string()));
    EXPECT_FALSE(read.startList) << path;
    return read.error;
}

} // namespace

TEST(StartListFile, ArchiveAndDocumentOfOneMeetReadAlike)
{
    const kv::test::ScratchDirectory directory;
    const fs::path lxf = directory.path() / "meet.lxf";
    // The readme member shows that a member not named .lef is passed over when the archive is
    // read.
    writeArchive(lxf, { { "readme.txt", "not the start list" }, { "meet.lef", sample() } });
    const LenexRead fromArchive = loadStartList(QString::fromStdString(lxf.string()));
    const LenexRead fromDocument = loadStartList(QStringLiteral(KV_SAMPLE_START_LIST));
    ASSERT_TRUE(fromArchive.startList) << fromArchive.error.toStdString();
    ASSERT_TRUE(fromDocument.startList) << fromDocument.error.toStdString();
    EXPECT_EQ(fromArchive.startList->meetName, fromDocument.startList->meetName);
    EXPECT_EQ(fromArchive.startList->entries.size(), fromDocument.startList->entries.size());
    // The sample meet has seven heats.
    EXPECT_EQ(fromArchive.startList->heatCount(), 7u);
}

TEST(StartListFile, BrokenAndHostileFilesAreRefusedInOneLine)
{
    const kv::test::ScratchDirectory directory;
    const fs::path dir = directory.path();
    // One byte over 100 MiB: 104,857,601 zeros.
    const std::string zeros((std::size_t { 100 } << 20) + 1, '\0');
    // b/B.LEF still counts as a .lef file, though it lies in a folder and its name is upper case,
    // so the reason lists both names.
    writeArchive(dir / "two.lxf", { { "a.lef", sample() }, { "b/B.LEF", sample() } });
    writeArchive(dir / "none.lxf", { { "meet.xml", sample() } });
    writeArchive(dir / "bomb.lxf", { { "meet.lef", zeros } });
    fs::copy_file(dir / "bomb.lxf", dir / "liar.lxf");
    // The copy's headers claim 1000 bytes per member, yet it gets the same reason as the bomb, so
    // the limit must hold on the bytes that actually unpack.
    understateSizes(dir / "liar.lxf", 1000);
    writeArchive(dir / "broken.lxf", { { "meet.lef", "<LENEX>\n<MEETS>\n" } });
    std::string truncated = readFile(dir / "two.lxf");
    // Cutting the archive in half drops the central directory, which the ZIP format keeps at the
    // end.
    truncated.resize(truncated.size() / 2);
    writeFile(dir / "truncated.lxf", truncated);
    // A plain document under a .lxf name is refused, not read as XML.
    writeFile(dir / "plain.lxf", sample());
    {
        // Over the file limit, without the disk space: a sparse file.
        const fs::path huge = dir / "huge.lef";
        writeFile(huge, "<LENEX>");
        // resize_file extends the file without writing it, so the file is one byte over the limit
        // but takes almost no disk space.
        fs::resize_file(huge, StartListFileLimit + 1);
    }
    // A named pipe at the path, refused with the system's Invalid argument text.
    ASSERT_EQ(::mkfifo((dir / "fifo.lef").c_str(), 0600), 0);

    struct Case
    {
        const char *file;
        const char *error;
    };
    const Case cases[] = {
        { "two.lxf", "the archive holds more than one .lef file (a.lef, b/B.LEF)" },
        { "none.lxf", "the archive holds no .lef file" },
        { "bomb.lxf", "its members unpack to more than 100 MB" },
        { "liar.lxf", "its members unpack to more than 100 MB" },
        { "broken.lxf", "meet.lef: line 3: " },
        { "truncated.lxf", "not a readable ZIP archive: " },
        { "plain.lxf", "not a ZIP archive, as a .lxf file is" },
        { "huge.lef", "the file is larger than 200 MB" },
        { "fifo.lef", "Invalid argument" },
        { "missing.lef", "No such file or directory" },
    };
    // missing.lef is never created, so its reason is the system's No such file or directory text.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString error = errorOf(dir / c.file);
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))
                    || error.contains(QString::fromUtf8(c.error)))
            << error.toStdString();
        // Every reason must fit on one line.
        EXPECT_FALSE(error.contains(u'\n'));
    }
}
