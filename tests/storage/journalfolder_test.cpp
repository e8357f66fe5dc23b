// Moving the journal's files from the old folder to the new one: nothing lost, nothing
// overwritten.
#include "storage/journalfolder.h"
#include "tests/common/filebytes.h"
#include "tests/common/scratchdirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using kv::test::readFile;
using kv::test::writeFile;

// Each test gets a fresh scratch directory with two folder paths inside it, and neither folder
// exists until the test creates it.
class JournalFolderTest : public ::testing::Test
{
protected:
    kv::test::ScratchDirectory scratch;
    // The old folder's name holds spaces and capitals, unlike the new one's.
    fs::path oldFolder = scratch.path() / "KV330 Vivido Vizid";
    fs::path newFolder = scratch.path() / "kv330";
};

TEST_F(JournalFolderTest, FilesMoveAndTheOldFolderGoes)
{
    fs::create_directories(oldFolder);
    writeFile(oldFolder / "journal-2026-11-30.csv", "old day\n");
    writeFile(oldFolder / "timeline-2026-11-30.png", "picture");

    // The result gives how many files were moved and a list of readable problem texts, one per
    // file that stayed behind.
    const kv::JournalMove result = kv::moveJournalFolder(oldFolder, newFolder);

    EXPECT_EQ(result.moved, 2);
    EXPECT_TRUE(result.problems.empty());
    EXPECT_EQ(readFile(newFolder / "journal-2026-11-30.csv"), "old day\n");
    EXPECT_EQ(readFile(newFolder / "timeline-2026-11-30.png"), "picture");
    // Once every file has moved, the old folder itself is removed.
    EXPECT_FALSE(fs::exists(oldFolder));
}

TEST_F(JournalFolderTest, AFileOfTheSameNameIsNeverOverwritten)
{
    fs::create_directories(oldFolder);
    fs::create_directories(newFolder);
    writeFile(oldFolder / "journal-2026-12-01.csv", "old\n");
    writeFile(oldFolder / "journal-2026-11-30.csv", "older\n");
    writeFile(newFolder / "journal-2026-12-01.csv", "new\n");

    // Only the 11-30 file has no namesake in the new folder, so it alone moves, and the clash on
    // 12-01 becomes the one problem.
    const kv::JournalMove result = kv::moveJournalFolder(oldFolder, newFolder);

    EXPECT_EQ(result.moved, 1);
    ASSERT_EQ(result.problems.size(), 1u);
    EXPECT_NE(result.problems.front().find("journal-2026-12-01.csv is kept"), std::string::npos);
    EXPECT_EQ(readFile(newFolder / "journal-2026-12-01.csv"), "new\n");
    // The clashing old file stays in the old folder, so that folder still exists after the move.
    EXPECT_EQ(readFile(oldFolder / "journal-2026-12-01.csv"), "old\n");
    EXPECT_EQ(readFile(newFolder / "journal-2026-11-30.csv"), "older\n");
}

TEST_F(JournalFolderTest, NoOldFolderChangesNothing)
{
    // Neither folder exists here.
    const kv::JournalMove result = kv::moveJournalFolder(oldFolder, newFolder);
    EXPECT_EQ(result.moved, 0);
    EXPECT_TRUE(result.problems.empty());
    // With nothing to move, the new folder is not created either.
    EXPECT_FALSE(fs::exists(newFolder));
}

} // namespace
