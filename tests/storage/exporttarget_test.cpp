// The CSV export's target: a failed write never costs the file that was there, a target
// that is not a regular file is refused and left alone, and a link stays a link.
#include "storage/historycsv.h"
#include "storage/measurementhistory.h"
#include "tests/common/casename.h"
#include "tests/common/exporttargets.h"
#include "tests/common/scratchdirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace kv;
using kv::test::TargetKind;

namespace {

namespace fs = std::filesystem;

// Enough rows that the file is far larger than the small disk below.
MeasurementHistory manyRows()
{
    // Builds 200 rows, each added with no labels.
    MeasurementHistory history;
    for (int i = 0; i < 200; ++i) {
        JournalDifferential differential;
        // The fifth and sixth fields step with i (125 gives 2 and 5), so no two rows share a wall
        // value or a key.
        differential.wall = { 2024, 3, 5, 9, i / 60, i % 60, 0, 60 };
        differential.input1Type = InputKind::Touchpad;
        differential.input2Type = InputKind::StartingBlock;
        // A d of 0.3 agrees with secondTime minus firstTime and with the readout text.
        differential.d = 0.3;
        differential.shown = true;
        differential.readoutText = "0.30";
        differential.firstTime = 32400 + i;
        differential.secondTime = 32400.3 + i;
        differential.key
            = measurementKeyOf(differential.wall, differential.firstTime, differential.secondTime);
        history.appendOlder(historyRowOf(differential, 0), {});
    }
    return history;
}

// Returns every index from 0 to size minus 1, so the export takes every row.
std::vector<std::size_t> allRows(const MeasurementHistory &history)
{
    std::vector<std::size_t> rows(history.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = i;
    return rows;
}

// One export target; an empty reason marks a case that must succeed.
struct TargetCase
{
    const char *name;
    TargetKind kind;
    bool diskFull; // the disk takes 4 KiB of the file and no more
    const char *reason; // part of the one-line reason; empty when the export succeeds
};

// Lets gtest print a case by its name.
void PrintTo(const TargetCase &c, std::ostream *out) { *out << c.name; }

class CsvExportTarget : public ::testing::TestWithParam<TargetCase>
{ };

TEST_P(CsvExportTarget, OldFileKeptOrReplacedWhole)
{
    const TargetCase &c = GetParam();
    const kv::test::ScratchDirectory scratch;
    const MeasurementHistory history = manyRows();
    kv::test::PreparedTarget target;
    // Creates a target of the given kind: target.path is the path exported to, and target.file is
    // the regular file behind it, which differs for a link.
    kv::test::prepareTarget(target, c.kind, scratch.path(), "history.csv");
    // This listing is compared after the export, to show that nothing was added or left behind.
    const std::vector<std::string> entriesBefore = kv::test::folderEntries(scratch.path());

    std::string error;
    {
        // The size limit lasts only inside this block, so the checks below run without it.
        std::optional<kv::test::FileSizeLimit> smallDisk;
        if (c.diskFull)
            smallDisk.emplace(4096);
        error = writeHistoryCsv(target.path.string(), history, allRows(history));
    }

    struct stat status
    { };
    // lstat looks at the link itself, not the file it points to; the file's folder must hold only
    // history.csv, so no temporary file is left there.
    if (c.kind == TargetKind::LinkToFile) {
        ASSERT_EQ(::lstat(target.path.c_str(), &status), 0) << "the link was removed";
        EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link was replaced by a file";
        EXPECT_EQ(kv::test::folderEntries(target.file.parent_path()),
                  std::vector<std::string> { "history.csv" });
    }
    // When a new file fails, the path must not exist at all afterwards.
    if (c.kind == TargetKind::Missing && *c.reason != '\0') {
        EXPECT_FALSE(fs::exists(target.path)) << "a half-written file was left";
    }
    // Nothing beside the target: no temporary file is left, whatever happened.
    EXPECT_EQ(kv::test::folderEntries(scratch.path()),
              c.kind == TargetKind::Missing && *c.reason == '\0'
                  ? std::vector<std::string> { "history.csv" }
                  : entriesBefore);

    if (*c.reason == '\0') {
        EXPECT_EQ(error, "");
        const std::string written = kv::test::fileBytes(target.file);
        EXPECT_EQ(written.substr(0, historyCsvHeader().size()), historyCsvHeader());
        // The size check relies on every line having the same length as row 0's line, after one
        // header.
        EXPECT_EQ(written.size(),
                  historyCsvHeader().size()
                      + history.size() * historyCsvLine(history.row(0), {}).size());
        // An existing target must still be 0640 after it is replaced.
        if (c.kind != TargetKind::Missing) {
            ASSERT_EQ(::stat(target.file.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, 0640u) << "the older file's permissions were lost";
        }
        return;
    }
    // A failure names the path, then a colon, then the reason, all on one line.
    EXPECT_NE(error.find(target.path.string() + ": "), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // The pipe must still exist and still be a pipe.
    if (c.kind == TargetKind::Fifo) {
        ASSERT_EQ(::lstat(target.path.c_str(), &status), 0) << "the pipe was removed";
        EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the pipe was replaced";
    }
    // A failed write leaves the old export byte for byte, also when it is reached through a link.
    if (c.kind == TargetKind::RegularFile || c.kind == TargetKind::LinkToFile) {
        EXPECT_EQ(kv::test::fileBytes(target.file), kv::test::OldExportBytes);
    }
}

// Seven targets: a new file, an existing file and a linked file, each with and without a full
// disk, plus a named pipe.
INSTANTIATE_TEST_SUITE_P(
    Targets, CsvExportTarget,
    ::testing::Values(
        TargetCase { "NewFile", TargetKind::Missing, false, "" },
        TargetCase { "NewFileOnAFullDisk", TargetKind::Missing, true, "File too large" },
        TargetCase { "OlderExportReplaced", TargetKind::RegularFile, false, "" },
        TargetCase { "OlderExportKeptOnAFullDisk", TargetKind::RegularFile, true,
                     "File too large" },
        TargetCase { "NamedPipeRefused", TargetKind::Fifo, false,
                     "is a named pipe, not a regular file; it is left as it is" },
        TargetCase { "LinkWritesTheFileItPointsTo", TargetKind::LinkToFile, false, "" },
        TargetCase { "LinkAndItsFileKeptOnAFullDisk", TargetKind::LinkToFile, true,
                     "File too large" }),
    kv::test::CaseName());

} // namespace
