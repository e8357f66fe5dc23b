// Whole-file reading: what it reads, and which step refuses what, with which errno.
#include "base/readfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {
namespace {

namespace fs = std::filesystem;

// Each test gets its own scratch folder, named after the process id, and the folder is removed
// both before and after the test.
class ReadWholeFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("kv-readfile-" + std::to_string(::getpid()));
        // A folder left by an earlier run with the same process id is cleared first, so each test
        // starts from an empty folder.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string write(const std::string &name, const std::string &content) const
    {
        const fs::path path = m_dir / name;
        // The unnamed stream flushes and closes at the end of this statement, so the file is
        // complete before its path is returned. Binary mode keeps '\0' and '\n' bytes unchanged.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    fs::path m_dir;
};

TEST_F(ReadWholeFile, ReadsEveryByteAndTheFilesStatus)
{
    // 200 KiB with a NUL as the first byte and a newline as the last, so the comparison catches a
    // read that stops at a NUL or drops or alters any byte.
    std::string content(200 * 1024, 'x');
    content[0] = '\0';
    content.back() = '\n';
    const std::string path = write("big", content);
    // The string starts non-empty, which shows that a successful read replaces its contents rather
    // than appending to them.
    std::string text = "left over";
    struct stat info
    { };
    const FileRead read = readWholeFile(path, text, { .info = &info });
    EXPECT_TRUE(read.ok());
    EXPECT_EQ(text, content);
    EXPECT_EQ(info.st_size, static_cast<off_t>(content.size()));
}

TEST_F(ReadWholeFile, AFileAtTheLimitIsReadAndOneByteMoreIsTooLarge)
{
    std::string text;
    // The limit is inclusive: a 5-byte file passes with limit 5, but a 6-byte file fails with
    // EFBIG at the Examine step, so the file's size is judged before any read.
    EXPECT_TRUE(readWholeFile(write("exact", "12345"), text, { .limit = 5 }).ok());
    EXPECT_EQ(text, "12345");
    const FileRead over = readWholeFile(write("over", "123456"), text, { .limit = 5 });
    EXPECT_EQ(over.error, EFBIG);
    EXPECT_EQ(over.step, FileRead::Step::Examine);
}

struct RefusalCase
{
    const char *name;
    int error;
    FileRead::Step step;
};

TEST_F(ReadWholeFile, RefusesWhatIsNotARegularFileWithoutBlocking)
{
    const std::string target = write("target", "text");
    fs::create_symlink(target, m_dir / "link");
    fs::create_directory(m_dir / "folder");
    // Nobody ever opens this FIFO for writing, so a plain read-only open would wait forever; the
    // loop only finishes because the reader does not wait for a writer.
    ASSERT_EQ(::mkfifo((m_dir / "fifo").c_str(), 0600), 0);

    const RefusalCase cases[] = {
        { "missing", ENOENT, FileRead::Step::Open },
        { "folder", EISDIR, FileRead::Step::Examine },
        { "fifo", EINVAL, FileRead::Step::Examine },
    };
    for (const RefusalCase &c : cases) {
        std::string text;
        const FileRead read = readWholeFile((m_dir / c.name).string(), text);
        EXPECT_EQ(read.error, c.error) << c.name;
        EXPECT_EQ(read.step, c.step) << c.name;
        // missing() is true only for ENOENT, and false for the folder and the FIFO.
        EXPECT_EQ(read.missing(), c.error == ENOENT) << c.name;
    }

    std::string text;
    // Links are followed by default, so reading the link yields its target's text.
    EXPECT_TRUE(readWholeFile((m_dir / "link").string(), text).ok());
    EXPECT_EQ(text, "text");
    // With followLinks false, the link is refused with ELOOP, and missing() does not count that as
    // a missing file.
    const FileRead refused
        = readWholeFile((m_dir / "link").string(), text, { .followLinks = false });
    EXPECT_EQ(refused.error, ELOOP);
    EXPECT_FALSE(refused.missing());
}

} // namespace
} // namespace kv
