// Settings file: key reads, byte-preserving key writes, refused and interrupted writes.
#include "storage/settingsfile.h"
#include "tests/common/casename.h"
#include "tests/common/scratchdirectory.h"

#include <gtest/gtest.h>

#include <algorithm>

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
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using kv::SettingsFile;
using kv::SettingsWriteStep;

namespace {

using kv::test::ScratchDirectory;

// Writes the bytes exactly as given, in binary mode and truncating, so each test starts from a
// file whose every byte is known, CR and byte order mark included.
void writeBytes(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Reads the whole file back as raw bytes so tests can compare line ends and marks byte for byte; a
// file that cannot be opened yields an empty string.
std::string readBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Lists the bare names of a directory's entries in the iterator's order, which is unspecified;
// callers compare against one name or a count, or they sort first.
std::vector<std::string> entriesOf(const fs::path &directory)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    return names;
}

// Fixture that gives each test its own scratch directory, so the files, links and leftovers of one
// test never meet another's.
class SettingsFileTest : public ::testing::Test
{
protected:
    // The settings file always sits directly in the scratch directory, so checks that nothing else
    // is left compare the entries of this same folder.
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
    // Returned when the key is absent or its value cannot be taken; cases such as EmptyValue use a
    // nonzero default (3), so a result of 3 shows the default came back rather than a parsed zero.
    std::int32_t defaultValue;
    std::int32_t expected;
};

// Runs each ReadCase in a fresh scratch directory.
class SettingsReadTest : public SettingsFileTest, public ::testing::WithParamInterface<ReadCase>
{ };

TEST_P(SettingsReadTest, ReadsValueOrDefault)
{
    const ReadCase &c = GetParam();
    // A case without file contents writes nothing, so the reader meets a path that does not exist.
    if (c.file)
        writeBytes(settingsPath(), *c.file);
    // The object is const, so readInteger must be callable without changing it.
    const SettingsFile settings(settingsPath());
    EXPECT_EQ(settings.readInteger(c.section, c.key, c.defaultValue), c.expected);
    // Reading never creates or changes the file.
    if (c.file)
        EXPECT_EQ(readBytes(settingsPath()), *c.file);
    else
        EXPECT_FALSE(fs::exists(settingsPath()));
}

// The table fixes the parsing rules. A decimal value may have a sign and surrounding blanks. Hex
// after 0x, 0X or $ is taken as a 32-bit pattern, so $FFFFFFFF gives -1 and 0x80000000 gives the
// minimum. Nine hex digits, a value outside the signed 32-bit range, an inner blank or a sign with
// no digits gives the default. Section and key names match ignoring case and surrounding blanks.
// The first matching key in the matching section wins, and LF, CR LF and lone CR all end lines.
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
    // Files saved by other editors.
    { "ByteOrderMark", "\xEF\xBB\xBF[Form]\r\nLeft=21\r\n", "Form", "Left", 0, 21 },
    { "ByteOrderMarkBeforeComment", "\xEF\xBB\xBF; mine\n[Form]\nLeft=22\n", "Form", "Left", 0,
      22 },
    { "CrOnlyLines", "[Input1]\rType=3\r[Form]\rLeft=13\rTop=14\r", "Form", "Top", 0, 14 },
    { "CrOnlyKeyOfOtherSection", "[Input1]\rLeft=9\r[Form]\rTop=1\r", "Form", "Left", 0, 0 },
};

// The last argument is the name generator gtest uses for each instance.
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
    // Without before contents, the write must create the file.
    if (c.before)
        writeBytes(settingsPath(), *c.before);
    SettingsFile settings(settingsPath());
    // The write is checked twice: once as bytes against after, and once by reading the value back.
    const kv::SettingsWriteResult result = settings.writeInteger(c.section, c.key, c.value);
    // ASSERT stops before the byte comparison if the write is refused, and prints the refusal's
    // reason.
    ASSERT_TRUE(result.ok()) << result.reason;
    EXPECT_EQ(readBytes(settingsPath()), c.after);
    // The default differs from the written value (1 when writing 0, else 0), so a read that falls
    // back to the default cannot pass.
    EXPECT_EQ(settings.readInteger(c.section, c.key, c.value == 0 ? 1 : 0), c.value);
    // Nothing but the settings file is left in the directory.
    EXPECT_EQ(entriesOf(m_dir.path()), std::vector<std::string> { "KV330Settings.ini" });
}

// The table fixes the writing rules. A replaced key keeps its spelling, the blanks before its
// value and its line end. Only its first occurrence, in the first section of that name, changes.
// Blanks after the old value are dropped: "\t1\t" becomes "42". A new key goes after the section's
// last key line, ahead of blank lines, comments and the next header. A new section goes at the
// end, with the file's own line end (LF for a new or empty file). An unterminated last line is
// ended before anything is appended, but a replaced one stays unterminated.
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
    { "ReplacesKeepingByteOrderMark", "\xEF\xBB\xBF[Form]\r\nLeft=1\r\n", "Form", "Left", 2,
      "\xEF\xBB\xBF[Form]\r\nLeft=2\r\n" },
    { "AddsKeyToSectionAfterByteOrderMark", "\xEF\xBB\xBF[Form]\nLeft=1\n", "Form", "Top", 2,
      "\xEF\xBB\xBF[Form]\nLeft=1\nTop=2\n" },
    { "FileOfByteOrderMarkOnly", "\xEF\xBB\xBF", "Form", "Left", 5,
      "\xEF\xBB\xBF[Form]\nLeft=5\n" },
    { "ReplacesKeepingCr", "[Form]\rLeft=1\rTop=2\r", "Form", "Top", 3, "[Form]\rLeft=1\rTop=3\r" },
    { "AddsKeyKeepingCr", "[Form]\rLeft=1\r[X]\ra=1\r", "Form", "Top", 2,
      "[Form]\rLeft=1\rTop=2\r[X]\ra=1\r" },
    { "AppendsSectionKeepingCr", "[X]\ra=1\r", "Form", "Left", 4, "[X]\ra=1\r[Form]\rLeft=4\r" },
    { "EndsUnterminatedLastLineWithCr", "[X]\ra=1", "Form", "Left", 4,
      "[X]\ra=1\r[Form]\rLeft=4\r" },
};

// Same name generator as for the read cases.
INSTANTIATE_TEST_SUITE_P(Values, SettingsWriteTest, ::testing::ValuesIn(writeCases),
                         kv::test::CaseName());

// ---------------------------------------------------------------------------------------------

TEST_F(SettingsFileTest, FileWrittenFromNothingInKeyOrderHoldsSectionsInThatOrder)
{
    // One object writes all eight keys, starting with no file at all.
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
    // ASSERT inside the loop stops at the first refused write, since the later byte checks would
    // only repeat that failure.
    for (const auto &k : keys)
        ASSERT_TRUE(settings.writeInteger(k.section, k.key, k.value).ok());

    // Each section appears once, in the order its first key was written, and each new key follows
    // the previous one in its section: Left creates Form, Top joins it, then Input1 follows, and
    // so on.
    EXPECT_EQ(readBytes(settingsPath()),
              "[Form]\nLeft=10\nTop=-20\n[Input1]\nType=1\n[Input2]\nType=7\n"
              "[Display]\nSLeft=30\nSTop=40\nSWidth=400\nSHeight=300\n");
    // None of the values is -1, so each read shows its key was found; the streamed names identify
    // a key that fails.
    for (const auto &k : keys)
        EXPECT_EQ(settings.readInteger(k.section, k.key, -1), k.value) << k.section << k.key;
}

TEST_F(SettingsFileTest, WriteKeepsPermissionBits)
{
    writeBytes(settingsPath(), "[Form]\nLeft=1\n");
    // Narrows the mode to owner read/write plus group read; after the write, the file holding the
    // name must carry exactly this mode.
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
    // The settings path becomes a symbolic link to real.ini.
    fs::create_symlink(real, settingsPath());
    SettingsFile settings(settingsPath());
    ASSERT_TRUE(settings.writeInteger("Form", "Left", 2).ok());
    // The write must leave the name as a link and put the new bytes into its target, rather than
    // replacing the link with a plain file.
    EXPECT_TRUE(fs::is_symlink(settingsPath()));
    EXPECT_EQ(readBytes(real), "[Form]\nLeft=2\n");
}

TEST_F(SettingsFileTest, UnreadableExistingFileIsNotOverwritten)
{
    // A directory in the file's place cannot be read as settings; the write must not replace it.
    fs::create_directory(settingsPath());
    // A file inside lets the test show that the directory's contents are untouched.
    writeBytes(settingsPath() / "inside", "kept");
    SettingsFile settings(settingsPath());
    const kv::SettingsWriteResult result = settings.writeInteger("Form", "Left", 1);
    EXPECT_FALSE(result.ok());
    // The result carries the system error number and the path it concerns.
    EXPECT_EQ(result.errorNumber, EISDIR);
    EXPECT_EQ(result.path, settingsPath().string());
    EXPECT_TRUE(fs::is_directory(settingsPath()));
    EXPECT_EQ(readBytes(settingsPath() / "inside"), "kept");
}

TEST_F(SettingsFileTest, PipeInPlaceOfFileGivesDefaultsAndRefusesWrites)
{
    // mkfifo returns 0 on success; the test stops if the pipe cannot be made.
    ASSERT_EQ(::mkfifo(settingsPath().c_str(), 0600), 0);
    SettingsFile settings(settingsPath());
    // Reading where a pipe stands gives the default.
    EXPECT_EQ(settings.readInteger("Display", "SWidth", 400), 400);
    const kv::SettingsWriteResult result = settings.writeInteger("Display", "SWidth", 500);
    EXPECT_FALSE(result.ok());
    // The write is refused with EINVAL, and the pipe stays in place.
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
    // Each name either holds a character that would end a line, open or close a header, or split
    // key from value, or is empty or blank; every one must be refused with EINVAL.
    for (const auto &n : names) {
        const kv::SettingsWriteResult result = settings.writeInteger(n.section, n.key, 2);
        EXPECT_EQ(result.errorNumber, EINVAL) << n.section << "/" << n.key;
    }
    // None of the six refusals changes a byte of the file.
    EXPECT_EQ(readBytes(settingsPath()), "[Form]\nLeft=1\n");
}

// ---------------------------------------------------------------------------------------------

// Write-protects a folder or a file by its mode bits for the test's span. They are respected
// by any user, root included.
class WriteProtected
{
public:
    // Records the current mode first, then clears the owner, group and others write bits, leaving
    // read and search bits as they were.
    explicit WriteProtected(fs::path path)
        : m_path(std::move(path))
        , m_before(fs::status(m_path).permissions())
    {
        fs::permissions(m_path,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    // Restoring in the destructor puts the mode back even when a fatal check ends the test early.
    ~WriteProtected() { restore(); }
    // Copying is deleted, so only one guard ever restores a given path's mode.
    WriteProtected(const WriteProtected &) = delete;
    WriteProtected &operator=(const WriteProtected &) = delete;

    // May be called before the destructor to make the path writable mid-test; the destructor's
    // later call just sets the same mode again.
    void restore()
    {
        // The error_code overload keeps a failure from throwing, which matters because the
        // destructor calls this.
        std::error_code ignored;
        fs::permissions(m_path, m_before, ignored);
    }

private:
    fs::path m_path;
    // The full mode as found at construction, restored exactly.
    fs::perms m_before;
};

TEST_F(SettingsFileTest, WriteProtectedFolderOrFileIsNotWritten)
{
    // A settings file of 0444 in a writable folder, and a writable file in a folder of 0555:
    // neither is replaced nor rewritten, and no file is left beside it.
    const std::string before = "; hand\r\n[Form]\r\nLeft=1\r\n[Extra]\r\nx=y\r\n";
    // In the round with folder false, the file itself is protected. In the round with folder true,
    // its folder is protected, which blocks making or renaming a file beside it.
    for (const bool folder : { false, true }) {
        SCOPED_TRACE(folder ? "folder" : "file");
        writeBytes(settingsPath(), before);
        // The mode before protection, used to check that the guard restored it exactly and that
        // the refused writes changed nothing.
        const fs::perms mode = fs::status(settingsPath()).permissions();
        // One object serves both the refused writes and the later successful one.
        SettingsFile settings(settingsPath());
        {
            // The guard lives only in this block, so its destructor makes the path writable again
            // before the final write.
            const WriteProtected locked(folder ? m_dir.path() : settingsPath());
            // Left would replace an existing value with a longer one, and Top would add a new key;
            // both must be refused with EACCES, naming the path and giving a reason.
            for (const auto &[key, value] : { std::pair { "Left", -123456 }, { "Top", 8 } }) {
                const kv::SettingsWriteResult result = settings.writeInteger("Form", key, value);
                EXPECT_EQ(result.errorNumber, EACCES) << key;
                EXPECT_EQ(result.path, settingsPath().string());
                EXPECT_FALSE(result.reason.empty());
            }
            EXPECT_EQ(readBytes(settingsPath()), before);
            // No temporary may be left beside the file after a refusal.
            EXPECT_EQ(entriesOf(m_dir.path()), std::vector<std::string> { "KV330Settings.ini" });
        }
        EXPECT_EQ(fs::status(settingsPath()).permissions(), mode);
        // Writable again, it is written.
        ASSERT_TRUE(settings.writeInteger("Form", "Left", 2).ok());
        // Reading back 2 confirms that the earlier refusals left the object able to write.
        EXPECT_EQ(settings.readInteger("Form", "Left", 0), 2);
    }
}

TEST_F(SettingsFileTest, RefusedWriteReportsPathAndLaterRetrySucceeds)
{
    const std::string before = "[Form]\nLeft=1\n";
    writeBytes(settingsPath(), before);
    SettingsFile settings(settingsPath());
    // Only the file is protected; its folder stays writable.
    WriteProtected locked(settingsPath());

    const kv::SettingsWriteResult refused = settings.writeInteger("Form", "Left", 2);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.errorNumber, EACCES);
    EXPECT_EQ(refused.path, settingsPath().string());
    EXPECT_FALSE(refused.reason.empty());
    EXPECT_EQ(readBytes(settingsPath()), before);

    // Restores the mode explicitly while the guard still exists, so the retry runs with the write
    // bits back.
    locked.restore();
    // The same object retries, showing a refusal leaves no state that blocks later writes.
    const kv::SettingsWriteResult retried = settings.writeInteger("Form", "Left", 2);
    EXPECT_TRUE(retried.ok()) << retried.reason;
    EXPECT_EQ(readBytes(settingsPath()), "[Form]\nLeft=2\n");
}

TEST_F(SettingsFileTest, MissingFileInRefusingDirectoryFails)
{
    SettingsFile settings(settingsPath());
    // With no file to replace, the protected folder refuses the new file.
    WriteProtected locked(m_dir.path());
    const kv::SettingsWriteResult result = settings.writeInteger("Form", "Left", 2);
    // Restored right after the write and before any check, so the folder is writable again
    // whatever the checks find.
    locked.restore();
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.errorNumber, EACCES);
    // A refused create leaves no file behind.
    EXPECT_FALSE(fs::exists(settingsPath()));
}

TEST_F(SettingsFileTest, StartDirectoryThatIsAFileFailsUntilItBecomesADirectory)
{
    // A failure the system itself produces for any user, root included.
    const fs::path start = m_dir.path() / "start";
    writeBytes(start, "not a directory");
    // The start directory is really a plain file, so every access through the settings path fails
    // with ENOTDIR.
    SettingsFile settings(kv::settingsFilePath(start.string()));

    const kv::SettingsWriteResult refused = settings.writeInteger("Form", "Left", 3);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.errorNumber, ENOTDIR);
    // The reported path is the start directory, then "/", then the file name.
    EXPECT_EQ(refused.path, start.string() + "/KV330Settings.ini");
    // A failing read returns the default, 77, rather than an error.
    EXPECT_EQ(settings.readInteger("Form", "Left", 77), 77);

    // Once a directory replaces the plain file, the same object can create the settings file
    // there.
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
    // The hook sees each step of a write with a path; as these tests use it, returning an error
    // number makes that step fail with it, and returning zero lets the write go on.
    settings.setStepHook([&](SettingsWriteStep step, const fs::path &) {
        steps.push_back(step);
        return step == SettingsWriteStep::CreateTemporary ? ENOSPC : 0;
    });
    const kv::SettingsWriteResult result = settings.writeInteger("Form", "Top", 2);
    EXPECT_EQ(result.errorNumber, ENOSPC);
    // Only CreateTemporary was reached: after ENOSPC no other step runs, and the file is not
    // rewritten in place.
    EXPECT_EQ(steps, std::vector<SettingsWriteStep> { SettingsWriteStep::CreateTemporary });
    EXPECT_EQ(readBytes(settingsPath()), before);
}

TEST_F(SettingsFileTest, InterruptedWriteLeavesOldFileWhole)
{
    const std::string before = "[Form]\r\nLeft=1\r\nTop=2\r\n[Mine]\r\nkeep=me\r\n";
    writeBytes(settingsPath(), before);
    SettingsFile settings(settingsPath());
    std::string newContents;
    // At ReplaceFile the hook gets the new file's path and copies its bytes before returning
    // EINTR.
    settings.setStepHook([&](SettingsWriteStep step, const fs::path &path) {
        if (step != SettingsWriteStep::ReplaceFile)
            return 0;
        newContents = readBytes(path);
        return EINTR; // the process ends here, before the new file takes the name
    });

    const kv::SettingsWriteResult interrupted = settings.writeInteger("Form", "Left", 99);
    EXPECT_FALSE(interrupted.ok());
    // The old file, CR LF and the Mine section included, is unchanged and still reads as Left=1.
    EXPECT_EQ(readBytes(settingsPath()), before);
    EXPECT_EQ(settings.readInteger("Form", "Left", -1), 1);
    // The complete new file was waiting beside the old one under another name.
    EXPECT_EQ(newContents, "[Form]\r\nLeft=99\r\nTop=2\r\n[Mine]\r\nkeep=me\r\n");
    // Two entries remain: the settings file and one temporary whose name starts with a dot.
    const std::vector<std::string> names = entriesOf(m_dir.path());
    ASSERT_EQ(names.size(), 2u);
    for (const std::string &name : names)
        EXPECT_TRUE(name == "KV330Settings.ini" || name.front() == '.') << name;

    // An empty hook removes the seam; the retry then produces the very bytes the interrupted write
    // had prepared.
    settings.setStepHook({});
    ASSERT_TRUE(settings.writeInteger("Form", "Left", 99).ok());
    EXPECT_EQ(readBytes(settingsPath()), newContents);
}

// ---------------------------------------------------------------------------------------------

// The eight keys of the windows, in the order the program writes them.
const kv::SettingsValue windowKeys[] = {
    { "Form", "Left", 10 },       { "Form", "Top", -20 },        { "Input1", "Type", 1 },
    { "Input2", "Type", 7 },      { "Display", "SLeft", 30 },    { "Display", "STop", 40 },
    { "Display", "SWidth", 640 }, { "Display", "SHeight", 480 },
};

// A starting file for the batch test, where no contents means no file.
struct BatchCase
{
    const char *name;
    std::optional<std::string> before; // nullopt: no settings file yet
};

class SettingsBatchTest : public SettingsFileTest, public ::testing::WithParamInterface<BatchCase>
{ };

// Keys written in one replacement leave the same bytes as written one at a time.
TEST_P(SettingsBatchTest, OneReplacementGivesTheBytesOfOneKeyAtATime)
{
    const BatchCase &c = GetParam();
    // A second settings file in the subfolder "one" gets the same start and the same keys written
    // one at a time, for comparison.
    const fs::path oneAtATime = m_dir.path() / "one" / "KV330Settings.ini";
    fs::create_directory(oneAtATime.parent_path());
    if (c.before) {
        writeBytes(settingsPath(), *c.before);
        writeBytes(oneAtATime, *c.before);
    }
    SettingsFile sequential(oneAtATime);
    for (const kv::SettingsValue &key : windowKeys)
        ASSERT_TRUE(sequential.writeInteger(key.section, key.key, key.value).ok());

    SettingsFile settings(settingsPath());
    std::vector<SettingsWriteStep> steps;
    // This hook only records the steps and lets each one go on.
    settings.setStepHook([&](SettingsWriteStep step, const fs::path &) {
        steps.push_back(step);
        return 0;
    });
    // writeIntegers takes all eight keys in one call.
    const kv::SettingsWriteResult result = settings.writeIntegers(windowKeys);
    ASSERT_TRUE(result.ok()) << result.reason;
    EXPECT_EQ(readBytes(settingsPath()), readBytes(oneAtATime));
    // The batch makes one temporary and one replacement, however many keys change.
    EXPECT_EQ(steps,
              (std::vector<SettingsWriteStep> { SettingsWriteStep::CreateTemporary,
                                                SettingsWriteStep::ReplaceFile }));
    // Two entries: the settings file and the folder "one", so no temporary is left.
    EXPECT_EQ(entriesOf(m_dir.path()).size(), 2u); // the file and the other folder
}

// GrowsUpToTheLimit starts at SettingsGrowthLimit - 5 bytes: 89 bytes before the x's, limit - 95
// x's and one newline. Left=10, Top=-20, SLeft=30 and STop=40 add 1, 2, 1 and 1 bytes, which
// brings the file to the limit exactly just before SHeight is added.
const BatchCase batchCases[] = {
    { "NoFile", std::nullopt },
    { "EmptyFile", "" },
    { "AllKeysPresent",
      "[Form]\nLeft=1\nTop=2\n[Input1]\nType=0\n[Input2]\nType=0\n[Display]\nSLeft=3\n"
      "STop=4\nSWidth=400\nSHeight=300\n" },
    { "SomeKeysAndOtherSections", "; mine\n[Display]\nSWidth = 5\n[Other]\nk=v\n[FORM]\ntop=9" },
    { "ByteOrderMarkAndCrLf", "\xEF\xBB\xBF[Form]\r\nLeft=12\r\n; note\r\n" },
    { "CrLineEnds", "[Input2]\rType=3\r[X]\ra=1" },
    { "SectionTwice", "[Form]\nTop=1\n[Form]\nLeft=3\n" },
    // The last key is added to a file at the growth limit exactly, as the others left it.
    { "GrowsUpToTheLimit",
      "[Form]\nLeft=1\nTop=2\n[Input1]\nType=0\n[Input2]\nType=0\n[Display]\nSLeft=3\n"
      "STop=4\nSWidth=400\n;"
          + std::string(kv::SettingsGrowthLimit - 95, 'x') + "\n" },
};

INSTANTIATE_TEST_SUITE_P(Files, SettingsBatchTest, ::testing::ValuesIn(batchCases),
                         kv::test::CaseName());

struct RefusedBatchCase
{
    const char *name;
    std::string before;
    std::vector<kv::SettingsValue> keys;
    std::optional<SettingsWriteStep> refusedStep; // by the seam, with EIO
    int expectedError;
    const char *reason;
    bool temporaryLeft; // an interrupted replacement leaves its new file beside the old
};

class SettingsRefusedBatchTest : public SettingsFileTest,
                                 public ::testing::WithParamInterface<RefusedBatchCase>
{ };

// A refusal anywhere in a replacement of several keys leaves the file as it was: all or none.
TEST_P(SettingsRefusedBatchTest, LeavesTheFileAsItWas)
{
    const RefusedBatchCase &c = GetParam();
    writeBytes(settingsPath(), c.before);
    SettingsFile settings(settingsPath());
    settings.setStepHook(
        [&](SettingsWriteStep step, const fs::path &) { return c.refusedStep == step ? EIO : 0; });
    const kv::SettingsWriteResult result = settings.writeIntegers(c.keys);
    EXPECT_EQ(result.errorNumber, c.expectedError) << result.reason;
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(result.path, settingsPath().string());
    const std::string after = readBytes(settingsPath());
    // Comparing sizes first gives a short message; the full comparison prints at most 80 bytes,
    // since atTheLimit is nearly as large as the growth limit.
    EXPECT_EQ(after.size(), c.before.size());
    EXPECT_TRUE(after == c.before) << after.substr(0, 80);
    // Only the ReplaceFile interruption leaves its temporary, giving two entries; the other
    // refusals leave just the file.
    EXPECT_EQ(entriesOf(m_dir.path()).size(), c.temporaryLeft ? 2u : 1u);
}

// Three bytes below the growth limit, which the new Left and Top take it to.
const std::string atTheLimit
    = "[Form]\nLeft=1\nTop=2\n;" + std::string(kv::SettingsGrowthLimit - 25, 'x') + "\n";
// CR LF line ends and a section of the user's own, so any partial write would show.
const std::string smallFile = "[Form]\r\nLeft=1\r\n[Mine]\r\nkeep=me\r\n";
// The eight window keys copied into a vector for the case table.
const std::vector<kv::SettingsValue> allEight(std::begin(windowKeys), std::end(windowKeys));

// atTheLimit holds 21 + (limit - 25) + 1 = limit - 3 bytes, and Left=10 plus Top=-20 add 3 more.
// Once Input2 is refused with EFBIG, the changes already made to Form and Input1 are not kept
// either. In BlankKeyAmongThem the blank third key likewise keeps the two valid ones from being
// written.
const RefusedBatchCase refusedBatchCases[] = {
    // [Input1] is added at the limit; [Input2] would be added over it.
    { "GrowthLimitReachedHalfway", atTheLimit, allEight, std::nullopt, EFBIG,
      "The file is too large to add to (1 MB).", false },
    { "BlankKeyAmongThem",
      smallFile,
      { { "Form", "Left", 5 }, { "Form", "Top", 6 }, { "Display", " ", 7 } },
      std::nullopt,
      EINVAL,
      "Invalid section or key name: Invalid argument.",
      false },
    { "NewFileRefused", smallFile, allEight, SettingsWriteStep::CreateTemporary, EIO,
      "Cannot create a file beside the settings file: Input/output error.", false },
    { "InterruptedBeforeReplacing", smallFile, allEight, SettingsWriteStep::ReplaceFile, EIO,
      "Interrupted before replacing the file: Input/output error.", true },
};

INSTANTIATE_TEST_SUITE_P(Refusals, SettingsRefusedBatchTest, ::testing::ValuesIn(refusedBatchCases),
                         kv::test::CaseName());

// One reading of the file serves every key, as the file stood when it was read.
TEST_F(SettingsFileTest, ContentsAreReadOnceAndKeptAsRead)
{
    writeBytes(settingsPath(), "\xEF\xBB\xBF[form]\r\nLeft = 0x20\r\n[Display]\r\nSWidth=abc\r\n");
    SettingsFile settings(settingsPath());
    int reads = 0;
    // The read hook fires once each time the file is read from disk, with its path.
    settings.setReadHook([&](const fs::path &path) {
        EXPECT_EQ(path, settingsPath());
        ++reads;
    });
    // read() takes a snapshot of the contents.
    const kv::SettingsContents contents = settings.read();
    EXPECT_EQ(reads, 1);
    // Rewriting the file must not reach the snapshot. Left stays 0x20, read as 32 through section
    // "form", and Top, absent when the file was read, still gives -1.
    writeBytes(settingsPath(), "[Form]\nLeft=1\nTop=2\n");
    EXPECT_EQ(contents.readInteger("Form", "Left", -1), 32);
    EXPECT_EQ(contents.readInteger("Form", "Top", -1), -1);
    // SWidth=abc is not a number, so the default 400 comes back.
    EXPECT_EQ(contents.readInteger("Display", "SWidth", 400), 400);
    EXPECT_EQ(reads, 1);
    // readInteger on the SettingsFile reads the file again, sees the new Top=2 and counts a second
    // read.
    EXPECT_EQ(settings.readInteger("Form", "Top", -1), 2);
    EXPECT_EQ(reads, 2);

    fs::remove(settingsPath());
    // A missing file reads as contents that give every default.
    EXPECT_EQ(settings.read().readInteger("Form", "Left", 7), 7);
}

// ---------------------------------------------------------------------------------------------

struct GrowthCase
{
    const char *name;
    std::size_t blankLines; // before the file's one section
    const char *section;
    const char *key;
    int expectedError; // 0: written
    const char *reason; // the sentence the refusal gives
};

class SettingsGrowthTest : public SettingsFileTest, public ::testing::WithParamInterface<GrowthCase>
{ };

TEST_P(SettingsGrowthTest, FileOverTheLimitIsReadButNeverGrows)
{
    const GrowthCase &c = GetParam();
    const std::string tail = "[Form]\nLeft=1\n";
    // The file's size is blankLines + 14, the 14 being the bytes of the tail.
    const std::string before = std::string(c.blankLines, '\n') + tail;
    writeBytes(settingsPath(), before);
    SettingsFile settings(settingsPath());
    // A file over the limit can still be read.
    EXPECT_EQ(settings.readInteger("Form", "Left", 0), 1);

    const kv::SettingsWriteResult result = settings.writeInteger(c.section, c.key, 7);
    EXPECT_EQ(result.errorNumber, c.expectedError) << result.reason;
    EXPECT_EQ(result.reason, c.reason);
    // On success only the value is checked; on refusal the bytes and the folder must both be
    // untouched.
    if (c.expectedError == 0) {
        EXPECT_EQ(settings.readInteger(c.section, c.key, 0), 7);
    } else {
        EXPECT_EQ(readBytes(settingsPath()), before);
        EXPECT_EQ(entriesOf(m_dir.path()), std::vector<std::string> { "KV330Settings.ini" });
    }
}

// limit - 14 + 1 blank lines plus the 14-byte tail make limit + 1 bytes, one over;
// AtTheLimitAddsKey uses one line fewer, exactly the limit, where adding is still allowed.
constexpr std::size_t overLimit = kv::SettingsGrowthLimit - 14 + 1; // blank lines, then 14 bytes
// Over the limit a value may still be replaced in place, but neither a key nor a section may be
// added. The reason states the file's size in megabytes: 1 MB at limit + 1 bytes, and 20 MB for
// 20×1024×1024 blank lines.
const GrowthCase growthCases[] = {
    { "AtTheLimitAddsKey", overLimit - 1, "Form", "Top", 0, "" },
    { "OverTheLimitReplacesValue", overLimit, "Form", "Left", 0, "" },
    { "OverTheLimitAddsNoKey", overLimit, "Form", "Top", EFBIG,
      "The file is too large to add to (1 MB)." },
    { "OverTheLimitAddsNoSection", overLimit, "Display", "SWidth", EFBIG,
      "The file is too large to add to (1 MB)." },
    { "TwentyMegabytesOfBlankLines", 20 * 1024 * 1024, "Form", "Top", EFBIG,
      "The file is too large to add to (20 MB)." },
};

INSTANTIATE_TEST_SUITE_P(Sizes, SettingsGrowthTest, ::testing::ValuesIn(growthCases),
                         kv::test::CaseName());

// ---------------------------------------------------------------------------------------------

// A process number that no running process has: a child that has ended and been waited for.
pid_t endedProcess()
{
    // fork returns 0 in the child, which leaves at once through _exit, so it runs no exit handlers
    // and none of the test framework's code.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST_F(SettingsFileTest, LeftoverTemporariesOfEndedWritesAreRemoved)
{
    const std::string ended = std::to_string(endedProcess());
    // The parent of the test process is still running, so its number marks a temporary that must
    // be kept.
    const std::string running = std::to_string(::getppid());
    // Plain files named with a dot, the settings file name, an ended process's number, a counter
    // and .tmp: only these are expected to be removed, even with a large counter.
    const std::vector<std::string> leftovers = {
        ".KV330Settings.ini." + ended + ".123.tmp",
        ".KV330Settings.ini." + ended + ".4294967295.tmp",
    };
    // Each differs from the leftover pattern in one way: a live process, a missing counter, a
    // stray x, an extra suffix, no leading dot, another file name, or an unrelated name.
    const std::vector<std::string> others = {
        ".KV330Settings.ini." + running + ".5.tmp", // a copy of the program writing right now
        ".KV330Settings.ini." + ended + ".tmp",
        ".KV330Settings.ini.x" + ended + ".5.tmp",
        ".KV330Settings.ini." + ended + ".5.tmp.bak",
        "KV330Settings.ini." + ended + ".5.tmp",
        ".Other.ini." + ended + ".5.tmp",
        "notes.tmp",
    };
    writeBytes(settingsPath(), "[Form]\nLeft=1\n");
    for (const auto &name : leftovers)
        writeBytes(m_dir.path() / name, "[Form]\nLeft=2\n");
    for (const auto &name : others)
        writeBytes(m_dir.path() / name, "kept");
    // Names of leftovers on things that are not plain files are no leftovers of ours.
    const std::string folderName = ".KV330Settings.ini." + ended + ".6.tmp";
    const std::string linkName = ".KV330Settings.ini." + ended + ".7.tmp";
    // The folder and the link carry leftover names but are not plain files, so both must stay.
    fs::create_directory(m_dir.path() / folderName);
    fs::create_symlink("notes.tmp", m_dir.path() / linkName);

    // One of this process's own, from a write interrupted before the rename.
    SettingsFile settings(settingsPath());
    // Interrupting ReplaceFile with EINTR leaves this process's own temporary beside the file.
    settings.setStepHook([](SettingsWriteStep step, const fs::path &) {
        return step == SettingsWriteStep::ReplaceFile ? EINTR : 0;
    });
    ASSERT_FALSE(settings.writeInteger("Form", "Left", 3).ok());
    settings.setStepHook({});

    // The expected count is three: the two leftovers plus this process's temporary from the
    // interrupted write.
    EXPECT_EQ(settings.removeLeftoverTemporaries(), leftovers.size() + 1);
    std::vector<std::string> expected = others;
    expected.push_back("KV330Settings.ini");
    expected.push_back(folderName);
    expected.push_back(linkName);
    std::vector<std::string> names = entriesOf(m_dir.path());
    // Both lists are sorted because directory order is unspecified.
    std::sort(expected.begin(), expected.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
    // The settings file itself keeps its bytes.
    EXPECT_EQ(readBytes(settingsPath()), "[Form]\nLeft=1\n");
    // A second pass finds nothing more to remove.
    EXPECT_EQ(settings.removeLeftoverTemporaries(), 0u);
}

TEST_F(SettingsFileTest, WorkingDirectoryRemovedBeforeItIsAskedForIsMissing)
{
    const fs::path previous = fs::current_path();
    const fs::path gone = m_dir.path() / "gone";
    fs::create_directory(gone);
    // The test moves into a new folder so it can remove the working directory while inside it.
    fs::current_path(gone);
    const kv::WorkingDirectory present = kv::workingDirectory();
    fs::remove(gone);
    // Asked after the removal, workingDirectory still reports the path, with missing set.
    const kv::WorkingDirectory removed = kv::workingDirectory();
    // Restored straight away so later tests do not run from a removed directory.
    fs::current_path(previous);

    EXPECT_EQ(present.path, gone.string());
    EXPECT_FALSE(present.missing);
    EXPECT_EQ(removed.path, gone.string());
    EXPECT_TRUE(removed.missing);
}

// ---------------------------------------------------------------------------------------------

TEST(SettingsFilePath, JoinsStartDirectoryAndFileName)
{
    // The file name is always joined with "/", even after a trailing slash, as the root case
    // shows.
    EXPECT_EQ(kv::settingsFilePath("/home/timer/pool"), "/home/timer/pool/KV330Settings.ini");
    EXPECT_EQ(kv::settingsFilePath("/"), "//KV330Settings.ini");
    // A folder whose name is unknown is never taken for the root.
    EXPECT_EQ(kv::settingsFilePath(""), "KV330Settings.ini");
    // workingDirectory reports the current path as the filesystem library sees it.
    EXPECT_EQ(kv::workingDirectory().path, fs::current_path().string());
}

} // namespace
