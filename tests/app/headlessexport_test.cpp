// The headless export linked on its own, as its target is: no window of the program comes
// with it, and it still writes its file.
#include "app/headlessexport.h"
#include "meet/startlistfile.h"
#include "storage/historycsv.h"
#include "storage/journalcolumns.h"
#include "storage/measurementlabels.h"
#include "storage/sessionjournal.h"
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
    // Pointing the data home at an empty scratch directory means no journal is found.
    ASSERT_EQ(::setenv("XDG_DATA_HOME", data.path().c_str(), 1), 0);
    const std::filesystem::path csv = data.path() / "history.csv";

    CommandLine command;
    command.action = CommandLine::Action::Export;
    command.csvPath = csv.string();
    // A writable array, because argv holds non-const char pointers. Unlike the fixture below, no
    // core application is created here.
    char program[] = "kv330-vivido-vizid";
    char *argv[] = { program, nullptr };
    EXPECT_EQ(runHeadlessExport(command, 1, argv, stderr), 0);
    // With no journal rows, the CSV holds only its header.
    EXPECT_EQ(test::readFile(csv), historyCsvHeader());
}

// What the export said on its error stream.
std::string said(std::FILE *errors)
{
    // Reads at most 4096 bytes. Rewinding first makes each call return everything written to the
    // stream so far, not just the newest output.
    std::string text(4096, '\0');
    std::rewind(errors);
    text.resize(std::fread(text.data(), 1, text.size(), errors));
    return text;
}

// A journal folder of the test's own, and the core application the export runs in.
class ExportInAJournalFolder : public ::testing::Test
{
protected:
    // Every test in this fixture looks for journals under its own scratch directory.
    void SetUp() override { ASSERT_EQ(::setenv("XDG_DATA_HOME", data.path().c_str(), 1), 0); }

    const test::ScratchDirectory data;
    int argc = 1;
    // 19 holds the 18 characters plus the terminating zero.
    char program[19] = "kv330-vivido-vizid";
    char *argv[2] = { program, nullptr };
    // Declared after argc and argv, so it is built after them and destroyed before them, which
    // QCoreApplication needs because it keeps a reference to argc.
    const QCoreApplication application { argc, argv };
};

// The PDF is painted by whoever has the toolkit's painter: the export hands it the file and
// the rows, and says why it failed in the program's words.
TEST_F(ExportInAJournalFolder, HandsThePdfToItsPainterAndSaysWhyItCouldNot)
{

    CommandLine command;
    command.action = CommandLine::Action::Export;
    command.csvPath = (data.path() / "history.csv").string();
    command.pdfPath = (data.path() / "report.pdf").string();

    // painter says whether a painter function is supplied; an empty reason counts as success.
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
        // 99 tells "never called" apart from "called with no rows".
        std::size_t paintedRows = 99;
        // Left empty for the "no painter" case.
        PdfPainter painter;
        if (one.painter)
            painter = [&](const std::string &path, const MeasurementHistory &,
                          const std::vector<std::size_t> &rows) {
                paintedPath = path;
                paintedRows = rows.size();
                // An empty answer gives status 0 and nothing on the error stream. "disk full"
                // comes back after the program's name and "cannot write the PDF file: ".
                return one.reason;
            };
        // A temporary file, so said() can rewind it and read back what the export wrote.
        std::FILE *errors = std::tmpfile();
        ASSERT_NE(errors, nullptr);
        EXPECT_EQ(exportHistory(command, painter, errors), one.status);
        EXPECT_EQ(said(errors), one.message);
        std::fclose(errors);
        EXPECT_EQ(paintedPath, one.painter ? command.pdfPath : "");
        // The journal folder is empty, so the painter gets no rows.
        EXPECT_EQ(paintedRows, one.painter ? 0U : 99U);
    }
    // The CSV is written in every case, even when the PDF could not be.
    EXPECT_EQ(test::readFile(data.path() / "history.csv"), historyCsvHeader());
}

// A relay's start and two takeovers, labelled as the meet gives them, become that entry's
// RESULT in the Lenex file; a start list that cannot be read costs nothing else.
TEST_F(ExportInAJournalFolder, WritesTheMeetsResultsFromTheLabelledJournal)
{
    // Journals are read from the kv330 folder under the data home.
    std::filesystem::create_directories(data.path() / "kv330");
    std::string journal = journalHeaderRow() + "\n";
    struct Measured
    {
        const char *time;
        const char *pair;
        const char *d;
        const char *verdict;
        const char *leg;
    };
    // Raised by 60 before each row. The first row gets from = 36060 and to = 36060 + 0.140.
    int second = 36000;
    for (const Measured &m :
         { Measured { "10:00:00", "Starting Block,Start System", "0.140", "Acceptable", "1" },
           Measured { "10:01:00", "Touchpad,Starting Block", "0.250", "Acceptable", "2" },
           Measured { "10:02:00", "Touchpad,Starting Block", "-0.030", "Early", "3" } }) {
        const std::string wall = std::string("2027-03-13T") + m.time + ".000+01:00";
        second += 60;
        const double from = second;
        const double to = second + std::stod(m.d);
        // A differential record with the input pair, d and verdict, followed by the input-2 up
        // time (to) and the input-1 down time (from) that the label key is built from.
        journal += wall + ",differential,,,,,," + m.pair + "," + m.d + ",shown," + m.verdict
            + ",0.00,UpTime[2]," + std::to_string(to) + ",DownBurstStart[1]," + std::to_string(from)
            + ",\n";
        MeasurementLabels labels;
        labels[LabelField::Event] = "2";
        labels[LabelField::Heat] = "1";
        labels[LabelField::Lane] = "4";
        labels[LabelField::Leg] = m.leg;
        JournalLine label;
        label[JournalColumn::WallTime] = wall;
        label[JournalColumn::Record] = "label";
        // The label record is keyed by the differential's wall time, to and from, which ties these
        // labels to that measurement.
        label[JournalColumn::Note]
            = labelRecordText(measurementKeyOf(*parseIsoLocal(wall), to, from), labels);
        journal += label.joined();
    }
    test::writeFile(data.path() / "kv330" / "journal-2027-03-13.csv", journal);

    CommandLine command;
    command.action = CommandLine::Action::Export;
    command.lenexPath = (data.path() / "results.lxf").string();
    command.csvPath = (data.path() / "history.csv").string();
    command.startListPath = KV_SAMPLE_START_LIST;
    std::FILE *errors = std::tmpfile();
    ASSERT_NE(errors, nullptr);
    // No painter and no PDF path: only the Lenex file and the CSV are written.
    EXPECT_EQ(exportHistory(command, {}, errors), 0);
    EXPECT_EQ(said(errors), "");
    // The CSV names each leg's swimmer and club from the start list too.
    const std::string csv = test::readFile(command.csvPath);
    // The swimmer numbers 9 and 11 and the club come from the start list, not from the journal.
    EXPECT_NE(csv.find("Starting Block,Start System,9,Lakeview Aquatics\r\n"), std::string::npos)
        << csv;
    EXPECT_NE(csv.find("Touchpad,Starting Block,11,Lakeview Aquatics\r\n"), std::string::npos)
        << csv;
    const LenexRead read = loadStartList(QString::fromStdString(command.lenexPath));
    ASSERT_TRUE(read.startList) << read.error.toStdString();
    ASSERT_EQ(read.startList->results.size(), 1u);
    const MeetResult &result = read.startList->results.front();
    // Event 2, heat 1 in the labels map to the ids 102 and 1021 through the start list.
    EXPECT_EQ(std::tuple(result.eventId, result.heatId, result.lane), std::tuple(102, 1021, 4));
    EXPECT_EQ(result.swimTime, QStringLiteral("NT"));
    // The leg-1 row's d of 0.140 s becomes a reaction of 14 hundredths. The legs 2 and 3 rows give
    // 0.250 and -0.030 as takeovers 25 and -3, and leg 4 has no row.
    EXPECT_EQ(result.reaction, 14);
    using Takeovers = std::vector<std::pair<int, std::optional<int>>>;
    EXPECT_EQ(result.takeovers,
              (Takeovers { { 1, std::nullopt }, { 2, 25 }, { 3, -3 }, { 4, std::nullopt } }));

    // Second run: the start list is missing and no CSV is asked for.
    command.lenexPath = (data.path() / "other.lef").string();
    command.csvPath.clear();
    command.startListPath = (data.path() / "missing.lef").string();
    EXPECT_EQ(exportHistory(command, {}, errors), 1);
    EXPECT_NE(said(errors).find("cannot read the start list: " + command.startListPath
                                + ": No such file or directory"),
              std::string::npos)
        << said(errors);
    std::fclose(errors);
    // A start list that cannot be read stops the Lenex file from being written at all.
    EXPECT_FALSE(std::filesystem::exists(command.lenexPath));
}

} // namespace
} // namespace kv
