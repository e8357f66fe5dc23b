// Settings file: key reads, byte-preserving key writes, refused and interrupted writes.
#include "storage/settingsfile.h"
#include "tests/common/casename.h"
#include "tests/common/scratchdirectory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using kv::SettingsFile;
using kv::SettingsWriteStep;

namespace {

using kv::test::ScratchDirectory;

void writeBytes(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::vector<std::string> entriesOf(const fs::path &directory)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    return names;
}

// Root ignores permission bits, so chmod cannot make a directory refuse new files there.
bool chmodRefusesWrites()
{
    ScratchDirectory probe;
    const fs::path locked = probe.path() / "locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const int fd = ::open((locked / "probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return true;
    ::close(fd);
    return false;
}

class SettingsFileTest : public ::testing::Test
{
protected:
    fs::path settingsPath() const { return m_dir.path() / "KV330Settings.ini"; }

    ScratchDirectory m_dir;
};

// ---------------------------------------------------------------------------------------------

struct ReadCase
{
    const char *name;
    std::optional<std::string> file; // nullopt: no settings file at all
    const char *section;
    const char *key;
    std::int32_t defaultValue;
    std::int32_t expected;
};

class SettingsReadTest : public SettingsFileTest, public ::testing::WithParamInterface<ReadCase>
{ };

TEST_P(SettingsReadTest, ReadsValueOrDefault)
{
    const ReadCase &c = GetParam();
    if (c.file)
        writeBytes(settingsPath(), *c.file);
    const SettingsFile settings(settingsPath());
    EXPECT_EQ(settings.readInteger(c.section, c.key, c.defaultValue), c.expected);
    // Reading never creates or changes the file.
    if (c.file)
        EXPECT_EQ(readBytes(settingsPath()), *c.file);
    else
        EXPECT_FALSE(fs::exists(settingsPath()));
}

const ReadCase readCases[] = {
    { "MissingFile", std::nullopt, "Display", "SWidth", 400, 400 },
    { "MissingSection", "[Form]\nLeft=5\n", "Display", "SWidth", 400, 400 },
    { "MissingKey", "[Display]\nSLeft=5\n", "Display", "SWidth", 400, 400 },
    { "Plain", "[Form]\nLeft=25\n", "Form", "Left", 0, 25 },
    { "Negative", "[Form]\nTop=-50\n", "Form", "Top", 0, -50 },
    { "PlusSign", "[Form]\nTop=+7\n", "Form", "Top", 0, 7 },
    { "EmptyValue", "[Form]\nLeft=\n", "Form", "Left", 3, 3 },
    { "BlankValue", "[Form]\nLeft=   \n", "Form", "Left", 3, 3 },
    { "Letters", "[Form]\nLeft=abc\n", "Form", "Left", 0, 0 },
    { "TrailingUnit", "[Form]\nLeft=12px\n", "Form", "Left", 0, 0 },
    { "BlankAfterSign", "[Form]\nLeft=- 5\n", "Form", "Left", 9, 9 },
    { "SignOnly", "[Form]\nLeft=-\n", "Form", "Left", 9, 9 },
    { "InnerBlank", "[Form]\nLeft=1 2\n", "Form", "Left", 9, 9 },
    { "BlanksAround", "[Form]\nLeft =  \t25 \t\n", "Form", "Left", 0, 25 },
    { "HexZeroX", "[Form]\nLeft=0x20\n", "Form", "Left", 0, 32 },
    { "HexDollar", "[Form]\nLeft=$20\n", "Form", "Left", 0, 32 },
    { "HexUpperXMixedDigits", "[Form]\nLeft=0X1f\n", "Form", "Left", 0, 31 },
    { "HexAllOnesIsMinusOne", "[Form]\nLeft=$FFFFFFFF\n", "Form", "Left", 0, -1 },
    { "HexHighBitPattern", "[Form]\nLeft=0x80000000\n", "Form", "Left", 0, -2147483647 - 1 },
    { "HexNineDigits", "[Form]\nLeft=$123456789\n", "Form", "Left", 7, 7 },
    { "HexNoDigits", "[Form]\nLeft=0x\n", "Form", "Left", 7, 7 },
    { "HexBadDigit", "[Form]\nLeft=$1G\n", "Form", "Left", 7, 7 },
    { "HexNegated", "[Form]\nLeft=-$10\n", "Form", "Left", 0, -16 },
    { "Int32Max", "[Form]\nLeft=2147483647\n", "Form", "Left", 0, 2147483647 },
    { "Int32Min", "[Form]\nLeft=-2147483648\n", "Form", "Left", 0, -2147483647 - 1 },
    { "AboveInt32Max", "[Form]\nLeft=2147483648\n", "Form", "Left", 5, 5 },
    { "BelowInt32Min", "[Form]\nLeft=-2147483649\n", "Form", "Left", 5, 5 },
    { "FarAboveRange", "[Form]\nLeft=99999999999999999999\n", "Form", "Left", 5, 5 },
    { "LeadingZeros", "[Form]\nLeft=000000000000042\n", "Form", "Left", 0, 42 },
    { "NamesIgnoreCase", "[fOrM]\nlEFT=11\n", "Form", "Left", 0, 11 },
    { "BlanksAroundNames", "  [ Form ]  \n  Left  = 12\n", "Form", "Left", 0, 12 },
    { "CrLfLines", "[Form]\r\nLeft=13\r\nTop=14\r\n", "Form", "Top", 0, 14 },
    { "NoFinalLineEnd", "[Form]\nLeft=15", "Form", "Left", 0, 15 },
    { "KeyOfOtherSection", "[Input1]\nLeft=9\n[Form]\nTop=1\n", "Form", "Left", 0, 0 },
    { "KeyBeforeAnySection", "Left=9\n[Form]\nTop=1\n", "Form", "Left", 0, 0 },
    { "FirstKeyWins", "[Form]\nLeft=1\nLeft=2\n", "Form", "Left", 0, 1 },
    { "CommentedKey", "[Form]\n;Left=4\n", "Form", "Left", 0, 0 },
};

INSTANTIATE_TEST_SUITE_P(Values, SettingsReadTest, ::testing::ValuesIn(readCases),
                         kv::test::CaseName());

// ---------------------------------------------------------------------------------------------

struct WriteCase
{
    const char *name;
    std::optional<std::string> before; // nullopt: no settings file yet
    const char *section;
    const char *key;
    std::int32_t value;
    std::string after;
};

class SettingsWriteTest : public SettingsFileTest, public ::testing::WithParamInterface<WriteCase>
{ };

TEST_P(SettingsWriteTest, EditsOnlyTheKey)
{
    const WriteCase &c = GetParam();
    if (c.before)
        writeBytes(settingsPath(), *c.before);
    SettingsFile settings(settingsPath());
    const kv::SettingsWriteResult result = settings.writeInteger(c.section, c.key, c.value);
    ASSERT_TRUE(result.ok()) << result.reason;
    EXPECT_EQ(readBytes(settingsPath()), c.after);
    EXPECT_EQ(settings.readInteger(c.section, c.key, c.value == 0 ? 1 : 0), c.value);
    // Nothing but the settings file is left in the directory.
    EXPECT_EQ(entriesOf(m_dir.path()), std::vector<std::string> { "KV330Settings.ini" });
}

const WriteCase writeCases[] = {
    { "CreatesFile", std::nullopt, "Form", "Left", 5, "[Form]\nLeft=5\n" },
    { "EmptyFile", "", "Form", "Left", 5, "[Form]\nLeft=5\n" },
    { "ReplacesInPlace", "[Form]\nLeft = 3\nTop=4\n", "Form", "Left", 5,
      "[Form]\nLeft = 5\nTop=4\n" },
    { "KeepsStoredSpelling", "[FORM]\nleft=3\n", "Form", "Left", -5, "[FORM]\nleft=-5\n" },
    { "OnlyFirstOccurrence", "[Form]\nLeft=1\nLeft=2\n", "Form", "Left", 9,
      "[Form]\nLeft=9\nLeft=2\n" },
    { "AddsKeyAfterLastKey", "[Form]\nTop=1\n\n[Input1]\nType=2\n", "Form", "Left", 7,
      "[Form]\nTop=1\nLeft=7\n\n[Input1]\nType=2\n" },
    { "AddsKeyBeforeTrailingComment", "[Form]\nTop=1\n; note\n[X]\n", "Form", "Left", 7,
      "[Form]\nTop=1\nLeft=7\n; note\n[X]\n" },
    { "AddsKeyToEmptySection", "[Form]\n[X]\na=1\n", "Form", "Left", 7,
      "[Form]\nLeft=7\n[X]\na=1\n" },
    { "AddsKeyToFirstSectionOfName", "[Form]\nTop=1\n[Form]\nLeft=3\n", "Form", "Left", 7,
      "[Form]\nTop=1\nLeft=7\n[Form]\nLeft=3\n" },
    { "AppendsSectionWithCrLf", "[Other]\r\nk=v\r\n", "Form", "Left", -12,
      "[Other]\r\nk=v\r\n[Form]\r\nLeft=-12\r\n" },
    { "ReplacesKeepingCrLf", "; c\r\n[Form]\r\nLeft=1\r\nTop=2\r\n", "Form", "Top", 300,
      "; c\r\n[Form]\r\nLeft=1\r\nTop=300\r\n" },
    { "AddsKeyKeepingCrLf", "[Form]\r\nLeft=1\r\n[Input1]\r\n", "Form", "Top", 2,
      "[Form]\r\nLeft=1\r\nTop=2\r\n[Input1]\r\n" },
    { "EndsUnterminatedLastLine", "[Other]\nk=v", "Form", "Left", 1,
      "[Other]\nk=v\n[Form]\nLeft=1\n" },
    { "AddsKeyAfterUnterminatedLastLine", "[Form]\nTop=1", "Form", "Left", 2,
      "[Form]\nTop=1\nLeft=2\n" },
    { "ReplacesUnterminatedLastLine", "[Form]\nLeft=1", "Form", "Left", 2, "[Form]\nLeft=2" },
    { "KeepsEverythingElse",
      "; written by hand\n  [ Form ]  \n\tLeft\t=\t1\t\n# hash\n[Zed]\n  no equals here\nz = 9\n",
      "Form", "Left", 42,
      "; written by hand\n  [ Form ]  \n\tLeft\t=\t42\n# hash\n[Zed]\n  no equals here\nz = 9\n" },
    { "Int32Min", "[Form]\nLeft=0\n", "Form", "Left", -2147483647 - 1,
      "[Form]\nLeft=-2147483648\n" },
};

INSTANTIATE_TEST_SUITE_P(Values, SettingsWriteTest, ::testing::ValuesIn(writeCases),
                         kv::test::CaseName());

// ---------------------------------------------------------------------------------------------

TEST_F(SettingsFileTest, FileWrittenFromNothingInKeyOrderHoldsSectionsInThatOrder)
{
    SettingsFile settings(settingsPath());
    const struct
    {
        const char *section;
        const char *key;
        std::int32_t value;
    } keys[] = {
        { "Form", "Left", 10 },       { "Form", "Top", -20 },        { "Input1", "Type", 1 },
        { "Input2", "Type", 7 },      { "Display", "SLeft", 30 },    { "Display", "STop", 40 },
        { "Display", "SWidth", 400 }, { "Display", "SHeight", 300 },
    };
    for (const auto &k : keys)
        ASSERT_TRUE(settings.writeInteger(k.section, k.key, k.value).ok());

    EXPECT_EQ(readBytes(settingsPath()),
              "[Form]\nLeft=10\nTop=-20\n[Input1]\nType=1\n[Input2]\nType=7\n"
              "[Display]\nSLeft=30\nSTop=40\nSWidth=400\nSHeight=300\n");
    for (const auto &k : keys)
        EXPECT_EQ(settings.readInteger(k.section, k.key, -1), k.value) << k.section << k.key;
}

TEST_F(SettingsFileTest, WriteKeepsPermissionBits)
{
    writeBytes(settingsPath(), "[Form]\nLeft=1\n");
    fs::permissions(settingsPath(),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    SettingsFile settings(settingsPath());
    ASSERT_TRUE(settings.writeInteger("Form", "Left", 2).ok());
    EXPECT_EQ(fs::status(settingsPath()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(readBytes(settingsPath()), "[Form]\nLeft=2\n");
}

TEST_F(SettingsFileTest, WriteThroughLinkUpdatesTheLinkedFile)
{
    const fs::path real = m_dir.path() / "real.ini";
    writeBytes(real, "[Form]\nLeft=1\n");
    fs::create_symlink(real, settingsPath());
    SettingsFile settings(settingsPath());
    ASSERT_TRUE(settings.writeInteger("Form", "Left", 2).ok());
    EXPECT_TRUE(fs::is_symlink(settingsPath()));
    EXPECT_EQ(readBytes(real), "[Form]\nLeft=2\n");
}

TEST_F(SettingsFileTest, UnreadableExistingFileIsNotOverwritten)
{
    // A directory in the file's place cannot be read as settings; the write must not replace it.
    fs::create_directory(settingsPath());
    writeBytes(settingsPath() / "inside", "kept");
    SettingsFile settings(settingsPath());
    const kv::SettingsWriteResult result = settings.writeInteger("Form", "Left", 1);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.errorNumber, EISDIR);
    EXPECT_EQ(result.path, settingsPath().string());
    EXPECT_TRUE(fs::is_directory(settingsPath()));
    EXPECT_EQ(readBytes(settingsPath() / "inside"), "kept");
}

TEST_F(SettingsFileTest, PipeInPlaceOfFileGivesDefaultsAndRefusesWrites)
{
    ASSERT_EQ(::mkfifo(settingsPath().c_str(), 0600), 0);
    SettingsFile settings(settingsPath());
    EXPECT_EQ(settings.readInteger("Display", "SWidth", 400), 400);
    const kv::SettingsWriteResult result = settings.writeInteger("Display", "SWidth", 500);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.errorNumber, EINVAL);
    EXPECT_TRUE(fs::is_fifo(settingsPath()));
}

TEST_F(SettingsFileTest, NamesThatWouldBreakLinesAreRefused)
{
    writeBytes(settingsPath(), "[Form]\nLeft=1\n");
    SettingsFile settings(settingsPath());
    const struct
    {
        const char *section;
        const char *key;
    } names[] = { { "Form", "Left\n[Evil]" }, { "Form", "Le=ft" }, { "Fo]rm", "Left" },
                  { "Form\r", "Left" },       { "", "Left" },      { "Form", " " } };
    for (const auto &n : names) {
        const kv::SettingsWriteResult result = settings.writeInteger(n.section, n.key, 2);
        EXPECT_EQ(result.errorNumber, EINVAL) << n.section << "/" << n.key;
    }
    EXPECT_EQ(readBytes(settingsPath()), "[Form]\nLeft=1\n");
}

// ---------------------------------------------------------------------------------------------

// Makes the directory refuse new files and, optionally, the settings file refuse writes: by
// permission bits where they bind, through the write seam where they do not (running as root).
class RefusingFileSystem
{
public:
    RefusingFileSystem(const fs::path &directory, const fs::path &file, bool fileRefuses,
                       SettingsFile &settings)
        : m_directory(directory)
        , m_file(file)
        , m_settings(settings)
        , m_byPermissions(chmodRefusesWrites())
    {
        if (m_byPermissions) {
            if (fileRefuses && fs::exists(file))
                fs::permissions(file, fs::perms::owner_read);
            fs::permissions(directory, fs::perms::owner_read | fs::perms::owner_exec);
            return;
        }
        settings.setStepHook([this, fileRefuses](SettingsWriteStep step, const fs::path &) {
            m_steps.push_back(step);
            if (step == SettingsWriteStep::CreateTemporary)
                return EACCES;
            if (step == SettingsWriteStep::WriteInPlace && fileRefuses)
                return EACCES;
            return 0;
        });
    }

    void restore()
    {
        if (m_byPermissions) {
            fs::permissions(m_directory, fs::perms::owner_all);
            if (fs::exists(m_file))
                fs::permissions(m_file, fs::perms::owner_read | fs::perms::owner_write);
        } else {
            m_settings.setStepHook({});
        }
    }

    // The seam sees the steps only when it is the one refusing.
    bool stepsObserved() const { return !m_byPermissions; }
    const std::vector<SettingsWriteStep> &steps() const { return m_steps; }

private:
    fs::path m_directory;
    fs::path m_file;
    SettingsFile &m_settings;
    bool m_byPermissions;
    std::vector<SettingsWriteStep> m_steps;
};

TEST_F(SettingsFileTest, DirectoryRefusingNewFilesWritesFileInPlace)
{
    const std::string before = "; hand\r\n[Form]\r\nLeft=1\r\n[Extra]\r\nx=y\r\n";
    writeBytes(settingsPath(), before);
    SettingsFile settings(settingsPath());
    RefusingFileSystem refusing(m_dir.path(), settingsPath(), false, settings);

    const kv::SettingsWriteResult left = settings.writeInteger("Form", "Left", -123456);
    const kv::SettingsWriteResult top = settings.writeInteger("Form", "Top", 8);
    EXPECT_TRUE(left.ok()) << left.reason;
    EXPECT_TRUE(top.ok()) << top.reason;
    refusing.restore();

    EXPECT_EQ(readBytes(settingsPath()),
              "; hand\r\n[Form]\r\nLeft=-123456\r\nTop=8\r\n[Extra]\r\nx=y\r\n");
    EXPECT_EQ(entriesOf(m_dir.path()), std::vector<std::string> { "KV330Settings.ini" });
    if (refusing.stepsObserved()) {
        EXPECT_EQ(refusing.steps(),
                  (std::vector<SettingsWriteStep> {
                      SettingsWriteStep::CreateTemporary, SettingsWriteStep::WriteInPlace,
                      SettingsWriteStep::CreateTemporary, SettingsWriteStep::WriteInPlace }));
    }
}

TEST_F(SettingsFileTest, RefusedWriteReportsPathAndLaterRetrySucceeds)
{
    const std::string before = "[Form]\nLeft=1\n";
    writeBytes(settingsPath(), before);
    SettingsFile settings(settingsPath());
    RefusingFileSystem refusing(m_dir.path(), settingsPath(), true, settings);

    const kv::SettingsWriteResult refused = settings.writeInteger("Form", "Left", 2);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.errorNumber, EACCES);
    EXPECT_EQ(refused.path, settingsPath().string());
    EXPECT_FALSE(refused.reason.empty());
    EXPECT_EQ(readBytes(settingsPath()), before);

    refusing.restore();
    const kv::SettingsWriteResult retried = settings.writeInteger("Form", "Left", 2);
    EXPECT_TRUE(retried.ok()) << retried.reason;
    EXPECT_EQ(readBytes(settingsPath()), "[Form]\nLeft=2\n");
}

TEST_F(SettingsFileTest, MissingFileInRefusingDirectoryFails)
{
    SettingsFile settings(settingsPath());
    RefusingFileSystem refusing(m_dir.path(), settingsPath(), false, settings);
    const kv::SettingsWriteResult result = settings.writeInteger("Form", "Left", 2);
    refusing.restore();
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.errorNumber, EACCES);
    EXPECT_FALSE(fs::exists(settingsPath()));
}

TEST_F(SettingsFileTest, StartDirectoryThatIsAFileFailsUntilItBecomesADirectory)
{
    // A failure the system itself produces for any user, root included.
    const fs::path start = m_dir.path() / "start";
    writeBytes(start, "not a directory");
    SettingsFile settings(kv::settingsFilePath(start.string()));

    const kv::SettingsWriteResult refused = settings.writeInteger("Form", "Left", 3);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.errorNumber, ENOTDIR);
    EXPECT_EQ(refused.path, start.string() + "/KV330Settings.ini");
    EXPECT_EQ(settings.readInteger("Form", "Left", 77), 77);

    fs::remove(start);
    fs::create_directory(start);
    ASSERT_TRUE(settings.writeInteger("Form", "Left", 3).ok());
    EXPECT_EQ(readBytes(start / "KV330Settings.ini"), "[Form]\nLeft=3\n");
}

TEST_F(SettingsFileTest, FullDiskDoesNotFallBackToRewritingInPlace)
{
    const std::string before = "[Form]\nLeft=1\n";
    writeBytes(settingsPath(), before);
    SettingsFile settings(settingsPath());
    std::vector<SettingsWriteStep> steps;
    settings.setStepHook([&](SettingsWriteStep step, const fs::path &) {
        steps.push_back(step);
        return step == SettingsWriteStep::CreateTemporary ? ENOSPC : 0;
    });
    const kv::SettingsWriteResult result = settings.writeInteger("Form", "Top", 2);
    EXPECT_EQ(result.errorNumber, ENOSPC);
    EXPECT_EQ(steps, std::vector<SettingsWriteStep> { SettingsWriteStep::CreateTemporary });
    EXPECT_EQ(readBytes(settingsPath()), before);
}

TEST_F(SettingsFileTest, InterruptedWriteLeavesOldFileWhole)
{
    const std::string before = "[Form]\r\nLeft=1\r\nTop=2\r\n[Mine]\r\nkeep=me\r\n";
    writeBytes(settingsPath(), before);
    SettingsFile settings(settingsPath());
    std::string newContents;
    settings.setStepHook([&](SettingsWriteStep step, const fs::path &path) {
        if (step != SettingsWriteStep::ReplaceFile)
            return 0;
        newContents = readBytes(path);
        return EINTR; // the process ends here, before the new file takes the name
    });

    const kv::SettingsWriteResult interrupted = settings.writeInteger("Form", "Left", 99);
    EXPECT_FALSE(interrupted.ok());
    EXPECT_EQ(readBytes(settingsPath()), before);
    EXPECT_EQ(settings.readInteger("Form", "Left", -1), 1);
    // The complete new file was waiting beside the old one under another name.
    EXPECT_EQ(newContents, "[Form]\r\nLeft=99\r\nTop=2\r\n[Mine]\r\nkeep=me\r\n");
    const std::vector<std::string> names = entriesOf(m_dir.path());
    ASSERT_EQ(names.size(), 2u);
    for (const std::string &name : names)
        EXPECT_TRUE(name == "KV330Settings.ini" || name.front() == '.') << name;

    settings.setStepHook({});
    ASSERT_TRUE(settings.writeInteger("Form", "Left", 99).ok());
    EXPECT_EQ(readBytes(settingsPath()), newContents);
}

// ---------------------------------------------------------------------------------------------

TEST(SettingsFilePath, JoinsStartDirectoryAndFileName)
{
    EXPECT_EQ(kv::settingsFilePath("/home/timer/pool"), "/home/timer/pool/KV330Settings.ini");
    EXPECT_EQ(kv::settingsFilePath("/"), "//KV330Settings.ini");
    EXPECT_EQ(kv::currentDirectory(), fs::current_path().string());
}

} // namespace
