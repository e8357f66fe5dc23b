// The headless exports.
#include "app/headlessexport.h"

#include "app/programidentity.h"
#include "storage/historycsv.h"
#include "storage/historyloader.h"
#include "ui/reports/heatreport.h"

#include <QGuiApplication>

#include <memory>

namespace kv {

namespace {

// The toolkit's chatter about its environment would bury the one line a script reads.
void onlySeriousMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "kv330-vivido-vizid: %s\n", message.toLocal8Bit().constData());
}

} // namespace

int runHeadlessExport(const CommandLine &command, int argc, char *argv[], std::FILE *errors)
{
    qInstallMessageHandler(onlySeriousMessages);
    // Only the PDF is painted, with the toolkit's fonts: the offscreen platform has them and
    // needs no display. A CSV alone needs no GUI at all, and starts that much sooner.
    std::unique_ptr<QCoreApplication> application;
    if (command.pdfPath.empty()) {
        application = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    }
    setApplicationIdentity();
    const std::string directory = defaultJournalDirectory().toStdString();

    MeasurementHistory history;
    HistoryLoadOptions options;
    options.firstDay = command.firstDay;
    options.lastDay = command.lastDay;
    const HistoryLoadSummary summary = loadHistory(
        directory, options, [&](HistoryBatch &&batch) { appendBatch(history, std::move(batch)); });
    for (const std::string &unreadable : summary.unreadable)
        std::fprintf(errors, "kv330-vivido-vizid: warning: %s\n", unreadable.c_str());
    if (summary.skipped > 0)
        std::fprintf(errors,
                     "kv330-vivido-vizid: warning: %llu journal lines skipped (torn or "
                     "unreadable)\n",
                     static_cast<unsigned long long>(summary.skipped));

    HistoryFilter filter;
    filter.firstDay = command.firstDay;
    filter.lastDay = command.lastDay;
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < history.size(); ++i) {
        if (filter.accepts(history.row(i), history.labels(i)))
            rows.push_back(i);
    }

    if (!command.csvPath.empty()) {
        const std::string error = writeHistoryCsv(command.csvPath, history, rows);
        if (!error.empty()) {
            std::fprintf(errors, "kv330-vivido-vizid: cannot write the CSV file: %s\n",
                         error.c_str());
            return 1;
        }
    }
    if (!command.pdfPath.empty()) {
        const QString error = writeHeatReportPdf(QString::fromStdString(command.pdfPath),
                                                 heatReportEntries(history, rows));
        if (!error.isEmpty()) {
            std::fprintf(errors, "kv330-vivido-vizid: cannot write the PDF file: %s\n",
                         error.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}

} // namespace kv
