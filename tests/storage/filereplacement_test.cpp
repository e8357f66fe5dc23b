// Writing a file through a temporary file beside it: whichever step fails, the file that was
// there keeps every byte and nothing is left beside it.
#include "storage/filereplacement.h"
#include "tests/common/casename.h"
#include "tests/common/exporttargets.h"
#include "tests/common/scratchdirectory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace kv;

namespace {

namespace fs = std::filesystem;

// One failure to inject: the step, the errno it returns, how many calls of that step pass first,
// and the system text for that errno.
struct StepCase
{
    const char *name;
    FileWriteStep step;
    int error;
    int callsBefore; // calls of that step that go through first
    const char *reason;
};

// Lets gtest print a case by its name.
void PrintTo(const StepCase &c, std::ostream *out) { *out << c.name; }

class RefusedStep : public ::testing::TestWithParam<StepCase>
{ };

TEST_P(RefusedStep, LeavesTheOldFileWholeAndNothingBesideIt)
{
    const StepCase &c = GetParam();
    const kv::test::ScratchDirectory scratch;
    const fs::path path = scratch.path() / "report.pdf";
    // The old content, which every case must find unchanged at the end.
    kv::test::writeBytes(path, kv::test::OldExportBytes);

    FileReplacement file(path.string());
    int calls = 0;
    // The hook is called at each step: returning 0 lets the step go on, and a nonzero errno makes
    // it fail with that number.
    file.setStepHook([&](FileWriteStep step) {
        if (step != c.step)
            return 0;
        // With callsBefore 1, as in SecondWriteOnAFullDisk, the first write gets 0 and the second
        // gets ENOSPC.
        return calls++ < c.callsBefore ? 0 : c.error;
    });
    // The && chain stops at the first call that fails, so the later steps never run.
    const bool written
        = file.open() && file.write("first part ") && file.write("second part") && file.commit();

    EXPECT_FALSE(written);
    EXPECT_EQ(file.errorNumber(), c.error);
    // The reason is the path, a colon and the system text for the injected errno.
    EXPECT_EQ(file.error(), path.string() + ": " + c.reason);
    EXPECT_EQ(kv::test::fileBytes(path), kv::test::OldExportBytes);
    // Only the original name remains, so the temporary file is removed whichever step failed.
    EXPECT_EQ(kv::test::folderEntries(scratch.path()), std::vector<std::string> { "report.pdf" });
    // Later calls change nothing and keep the first reason.
    EXPECT_FALSE(file.write("more"));
    // After a failure, further writes and commits fail too and keep the first errno.
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.errorNumber(), c.error);
}

// Fails each step in turn: creating the temporary file, the first write, the second write, the
// sync and the rename.
INSTANTIATE_TEST_SUITE_P(
    Steps, RefusedStep,
    ::testing::Values(StepCase { "CreateRefused", FileWriteStep::CreateTemporary, EACCES, 0,
                                 "Permission denied" },
                      StepCase { "FirstWriteOnAFullDisk", FileWriteStep::Write, ENOSPC, 0,
                                 "No space left on device" },
                      StepCase { "SecondWriteOnAFullDisk", FileWriteStep::Write, ENOSPC, 1,
                                 "No space left on device" },
                      StepCase { "SyncFails", FileWriteStep::Sync, EIO, 0, "Input/output error" },
                      StepCase { "RenameRefused", FileWriteStep::Rename, EXDEV, 0,
                                 "Invalid cross-device link" }),
    kv::test::CaseName());

TEST(FileReplacement, ReplacesTheFileWholeKeepingItsPermissions)
{
    const kv::test::ScratchDirectory scratch;
    const fs::path path = scratch.path() / "history.csv";
    kv::test::writeBytes(path, kv::test::OldExportBytes);
    ::chmod(path.c_str(), 0604);
    // An empty string reports success.
    EXPECT_EQ(replaceFileContents(path.string(), "new"), "");
    EXPECT_EQ(kv::test::fileBytes(path), "new");
    struct stat status
    { };
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The 0604 mode set before the replacement carries over to the new content.
    EXPECT_EQ(status.st_mode & 0777, 0604u);
    EXPECT_EQ(kv::test::folderEntries(scratch.path()), std::vector<std::string> { "history.csv" });
}

TEST(FileReplacement, NeverReplacesWhatIsNotARegularFile)
{
    const kv::test::ScratchDirectory scratch;
    const fs::path folder = scratch.path() / "report.pdf";
    fs::create_directory(folder);
    // A folder at the path is refused with a one-line reason and left in place.
    EXPECT_EQ(replaceFileContents(folder.string(), "new"),
              folder.string() + ": is a folder, not a regular file; it is left as it is");
    EXPECT_TRUE(fs::is_directory(folder));

    // A pipe put in the file's place while it was being written is not replaced either.
    const fs::path path = scratch.path() / "history.csv";
    FileReplacement file(path.string());
    // At the rename step a pipe appears at the target, so commit meets a file that is not regular
    // and must leave it.
    file.setStepHook([&](FileWriteStep step) {
        if (step == FileWriteStep::Rename)
            ::mkfifo(path.c_str(), 0600);
        return 0;
    });
    // Opening and writing succeed; only the commit fails.
    EXPECT_TRUE(file.open() && file.write("new"));
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.error(),
              path.string() + ": is a named pipe, not a regular file; it is left as it is");
    EXPECT_TRUE(fs::is_fifo(path));
    // The temporary file is gone; only the pipe and the earlier folder remain.
    EXPECT_EQ(kv::test::folderEntries(scratch.path()),
              (std::vector<std::string> { "history.csv", "report.pdf" }));
}

TEST(FileReplacement, ALinkToNowhereGetsItsFileAndStaysALink)
{
    const kv::test::ScratchDirectory scratch;
    fs::create_directory(scratch.path() / "reports");
    const fs::path link = scratch.path() / "latest.csv";
    // The link points into reports, where today.csv does not exist yet.
    fs::create_symlink("reports/today.csv", link);
    // Writing through this dangling link creates the file it points to, and the link stays.
    EXPECT_EQ(replaceFileContents(link.string(), "new"), "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(kv::test::fileBytes(scratch.path() / "reports" / "today.csv"), "new");
    // No temporary file is left in reports.
    EXPECT_EQ(kv::test::folderEntries(scratch.path() / "reports"),
              std::vector<std::string> { "today.csv" });
}

TEST(FileReplacement, KeepingExistingFilesWritesOnlyNewOnes)
{
    const kv::test::ScratchDirectory scratch;
    const fs::path path = scratch.path() / "timeline.png";
    // Keep still writes when nothing is at the path yet.
    EXPECT_EQ(replaceFileContents(path.string(), "first", ExistingFile::Keep), "");
    // A second write with Keep fails with the system's File exists text, and the first content
    // stays.
    EXPECT_EQ(replaceFileContents(path.string(), "second", ExistingFile::Keep),
              path.string() + ": File exists");
    EXPECT_EQ(kv::test::fileBytes(path), "first");

    // Taken between the check and the rename: still kept.
    const fs::path raced = scratch.path() / "raced.png";
    FileReplacement file(raced.string(), ExistingFile::Keep);
    // At the rename step another file appears at the path, so commit must still notice it and fail
    // with EEXIST.
    file.setStepHook([&](FileWriteStep step) {
        if (step == FileWriteStep::Rename)
            kv::test::writeBytes(raced, "someone else's");
        return 0;
    });
    EXPECT_TRUE(file.open() && file.write("mine"));
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.errorNumber(), EEXIST);
    // The other writer's bytes survive, and no temporary file is left beside them.
    EXPECT_EQ(kv::test::fileBytes(raced), "someone else's");
    EXPECT_EQ(kv::test::folderEntries(scratch.path()),
              (std::vector<std::string> { "raced.png", "timeline.png" }));
}

} // namespace
