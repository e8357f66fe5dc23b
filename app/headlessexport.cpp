// The headless exports.
#include "app/headlessexport.h"

#include "app/programidentity.h"
#include "meet/lenexwriter.h"
#include "meet/meetreadings.h"
#include "meet/startlistfile.h"
#include "storage/filereplacement.h"
#include "storage/historycsv.h"
#include "storage/historyloader.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace kv {

namespace {

// Drops debug, info and warning messages; critical and fatal ones go to standard error with the
// program's name in front.
void onlySeriousMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "kv330-vivido-vizid: %s\n", message.toLocal8Bit().constData());
}

} // namespace

void keepOnlySeriousToolkitMessages() { qInstallMessageHandler(onlySeriousMessages); }

// Checks the PDF painter and the start list first, then loads and filters the journal, then writes
// CSV, PDF and Lenex in that order. It stops at the first failure, so files written before that
// failure stay written.
int exportHistory(const CommandLine &command, const PdfPainter &paintPdf, std::FILE *errors)
{
    if (!command.pdfPath.empty() && !paintPdf) {
        std::fprintf(errors,
                     "kv330-vivido-vizid: cannot write the PDF file: it is painted by the windows' "
                     "module\n");
        return 1;
    }
    // The start list first: a refused one costs no reading of the journal.
    std::optional<StartList> startList;
    if (!command.startListPath.empty()) {
        LenexRead read = loadStartList(QString::fromStdString(command.startListPath));
        if (!read.startList) {
            std::fprintf(errors, "kv330-vivido-vizid: cannot read the start list: %s\n",
                         read.error.toLocal8Bit().constData());
            return 1;
        }
        startList = std::move(read.startList);
    }
    setApplicationIdentity();
    const std::string directory = defaultJournalDirectory().toStdString();

    MeasurementHistory history;
    HistoryLoadOptions options;
    options.firstDay = command.firstDay;
    options.lastDay = command.lastDay;
    // The journal arrives in batches that are appended one by one. Unreadable files and skipped
    // lines only give warnings; the export goes on.
    const HistoryLoadSummary summary = loadHistory(
        directory, options, [&](HistoryBatch &&batch) { appendBatch(history, std::move(batch)); });
    for (const std::string &unreadable : summary.unreadable)
        std::fprintf(errors, "kv330-vivido-vizid: warning: %s\n", unreadable.c_str());
    if (summary.skipped > 0)
        std::fprintf(errors,
                     "kv330-vivido-vizid: warning: %llu journal lines skipped (torn or "
                     "unreadable)\n",
                     static_cast<unsigned long long>(summary.skipped));

    // rows holds indexes into history of the rows that pass the filter for the same days as the
    // load. All three writers get the same rows.
    HistoryFilter filter;
    filter.firstDay = command.firstDay;
    filter.lastDay = command.lastDay;
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < history.size(); ++i) {
        if (filter.accepts(history.row(i), history.labels(i)))
            rows.push_back(i);
    }

    if (!command.csvPath.empty()) {
        const std::string error
            = writeHistoryCsv(command.csvPath, history, rows,
                              startList ? meetColumnsOf(*startList) : MeetColumnsOf {});
        if (!error.empty()) {
            std::fprintf(errors, "kv330-vivido-vizid: cannot write the CSV file: %s\n",
                         error.c_str());
            return 1;
        }
    }
    if (!command.pdfPath.empty()) {
        const std::string error = paintPdf(command.pdfPath, history, rows);
        if (!error.empty()) {
            std::fprintf(errors, "kv330-vivido-vizid: cannot write the PDF file: %s\n",
                         error.c_str());
            return 1;
        }
    }
    if (!command.lenexPath.empty()) {
        // parseCommandLine refuses --export-lenex without --start-list, and a start list that
        // cannot be read returned above, so startList is set here.
        const std::string error = writeLenexFile(
            command.lenexPath,
            writeLenexResults(*startList, meetReadings(*startList, history, rows)));
        if (!error.empty()) {
            std::fprintf(errors, "kv330-vivido-vizid: cannot write the Lenex file: %s\n",
                         error.c_str());
            return 1;
        }
    }
    return 0;
}

// Passes an empty painter, so a PDF path would be refused; main calls this only when no PDF is
// asked for.
int runHeadlessExport(const CommandLine &command, int argc, char *argv[], std::FILE *errors)
{
    keepOnlySeriousToolkitMessages();
    // The application object lives until the export returns.
    const QCoreApplication application(argc, argv);
    return exportHistory(command, {}, errors);
}

} // namespace kv
