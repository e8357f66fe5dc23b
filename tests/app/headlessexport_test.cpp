// The headless export linked on its own, as its target is: no window of the program comes
// with it, and it still writes its file.
#include "app/headlessexport.h"
#include "storage/historycsv.h"
#include "tests/common/filebytes.h"
#include "tests/common/scratchdirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kv {
namespace {

TEST(HeadlessExport, WritesTheCsvOfAnEmptyJournalFolderWithNothingButItsOwnTarget)
{
    const test::ScratchDirectory data;
    ASSERT_EQ(::setenv("XDG_DATA_HOME", data.path().c_str(), 1), 0);
    const std::filesystem::path csv = data.path() / "history.csv";

    CommandLine command;
    command.action = CommandLine::Action::Export;
    command.csvPath = csv.string();
    char program[] = "kv330-vivido-vizid";
    char *argv[] = { program, nullptr };
    EXPECT_EQ(runHeadlessExport(command, 1, argv, stderr), 0);
    EXPECT_EQ(test::readFile(csv), historyCsvHeader());
}

} // namespace
} // namespace kv
