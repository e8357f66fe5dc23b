/*
 * Runs the history export without windows and with a PDF: the callback handed to exportHistory
 * paints the chosen rows as a heat report and returns its QString result as a local 8-bit
 * std::string.
 */
#include "app/pdfexport.h"

#include "app/headlessexport.h"
#include "ui/reports/heatreport.h"

#include <QGuiApplication>

namespace kv {

int runPdfExport(const CommandLine &command, int &argc, char *argv[], std::FILE *errors)
{
    keepOnlySeriousToolkitMessages();
    // Set before the application object is constructed, because that is when the platform is read.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication application(argc, argv);
    return exportHistory(
        command,
        [](const std::string &path, const MeasurementHistory &history,
           const std::vector<std::size_t> &rows) {
            return writeHeatReportPdf(QString::fromStdString(path),
                                      heatReportEntries(history, rows))
                .toLocal8Bit()
                .toStdString();
        },
        errors);
}

} // namespace kv
