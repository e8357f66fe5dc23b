// The headless export linked on its own, as its target is: no window of the program comes
// with it, and it still writes its file.
#include "app/headlessexport.h"
#include "storage/historycsv.h"
#include "tests/common/filebytes.h"
#include "tests/common/scratchdirectory.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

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

// What the export said on its error stream.
std::string said(std::FILE *errors)
{
    std::string text(4096, '\0');
    std::rewind(errors);
    text.resize(std::fread(text.data(), 1, text.size(), errors));
    return text;
}

// The PDF is painted by whoever has the toolkit's painter: the export hands it the file and
// the rows, and says why it failed in the program's words.
TEST(HeadlessExport, HandsThePdfToItsPainterAndSaysWhyItCouldNot)
{
    const test::ScratchDirectory data;
    ASSERT_EQ(::setenv("XDG_DATA_HOME", data.path().c_str(), 1), 0);
    int argc = 1;
    char program[] = "kv330-vivido-vizid";
    char *argv[] = { program, nullptr };
    const QCoreApplication application(argc, argv);

    CommandLine command;
    command.action = CommandLine::Action::Export;
    command.csvPath = (data.path() / "history.csv").string();
    command.pdfPath = (data.path() / "report.pdf").string();

    struct Case
    {
        const char *name;
        bool painter;
        std::string reason; // the painter's answer
        int status;
        std::string message;
    };
    for (const Case &one : {
             Case { "painted", true, "", 0, "" },
             Case { "painter refused", true, "disk full", 1,
                    "kv330-vivido-vizid: cannot write the PDF file: disk full\n" },
             Case { "no painter", false, "", 1,
                    "kv330-vivido-vizid: cannot write the PDF file: it is painted by the "
                    "windows' module\n" },
         }) {
        SCOPED_TRACE(one.name);
        std::string paintedPath;
        std::size_t paintedRows = 99;
        PdfPainter painter;
        if (one.painter)
            painter = [&](const std::string &path, const MeasurementHistory &,
                          const std::vector<std::size_t> &rows) {
                paintedPath = path;
                paintedRows = rows.size();
                return one.reason;
            };
        std::FILE *errors = std::tmpfile();
        ASSERT_NE(errors, nullptr);
        EXPECT_EQ(exportHistory(command, painter, errors), one.status);
        EXPECT_EQ(said(errors), one.message);
        std::fclose(errors);
        EXPECT_EQ(paintedPath, one.painter ? command.pdfPath : "");
        EXPECT_EQ(paintedRows, one.painter ? 0U : 99U);
    }
    EXPECT_EQ(test::readFile(data.path() / "history.csv"), historyCsvHeader());
}

} // namespace
} // namespace kv
