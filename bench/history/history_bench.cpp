// The History window and the headless export on the same million journal lines, laid out
// two ways: a season (200 day files of 5,000 lines) and a single day file (a flood's day).
// For each: the time to the first rows in the table, the time until every day is read, the
// longest the window thread was kept from its events meanwhile, and the peak resident
// memory. For the one-day file also the peak of a PDF heat report of one heat from the
// window, and the peak of `--export-csv` run as the program itself. Each run is a child
// process of its own, so its memory is its own.
//
//   history_bench [runs]     (offscreen; prints each run, then the median and the worst)
#include "bench/common/residentmemory.h"
#include "storage/historyloader.h"
#include "storage/journalcolumns.h"
#include "storage/sessionjournal.h"
#include "tests/common/historycontrols.h"
#include "ui/history/historywindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kv;

namespace {

constexpr int TotalLines = 1'000'000;
constexpr int SeasonDays = 200;
// In the one-day file every LabelEvery-th measurement gets a label record with one of
// Heats heats, so a heat can be filtered and reported.
constexpr int LabelEvery = 400;
constexpr int Heats = 40;
const char *const ReportedHeat = "heat-17";

// One day: relay takeovers, each four edges and its differential, and (when `labelled`) a
// label now and then.
void writeDay(const std::string &directory, int dayIndex, int linesInDay, bool labelled)
{
    const std::int32_t day = dayNumber(2024, 1, 1) + dayIndex;
    const std::string date = isoDateText(day);
    std::ofstream out(directory + "/journal-" + date + ".csv", std::ios::binary);
    out << journalHeaderRow() << '\n';
    int lines = 0;
    int n = 0;
    char line[256];
    while (lines + 5 <= linesInDay) {
        const int ms = 8 * 3'600'000 + n * 7000 % 57'600'000; // wraps within the day
        const double touch = ms / 1000.0 + (n * 7000 / 57'600'000) * 0.001;
        const double release = touch + 0.2 + (n % 17) * 0.01 - 0.08;
        const auto wall = [&](double t) {
            const int at = static_cast<int>(t * 1000);
            std::snprintf(line, sizeof line, "%sT%02d:%02d:%02d.%03d+01:00", date.c_str(),
                          at / 3'600'000, at / 60'000 % 60, at / 1000 % 60, at % 1000);
            return std::string(line);
        };
        const auto event = [&](int input, const char *edge, double t) {
            out << wall(t) << ",event," << input << ',' << edge << ',';
            std::snprintf(line, sizeof line, "%.3f", t);
            out << line << ",log,controller,,,,,,,,,,,\n";
        };
        event(2, "Down", touch - 5.0);
        event(1, "Down", touch);
        event(2, "Up", release);
        const double d = release - touch;
        char differential[256];
        std::snprintf(
            differential, sizeof differential,
            ",differential,,,,,,Touchpad,Starting Block,%.3f,shown,%s,%.2f,UpTime[2],%.3f,"
            "DownBurstStart[1],%.3f,\n",
            d, d >= -0.039 ? "Acceptable" : "Early", d < 0 ? -d : d, release, touch);
        const std::string differentialWall = wall(release);
        out << differentialWall << differential;
        event(1, "Up", touch + 0.6);
        lines += 5;
        if (labelled && n % LabelEvery == 0 && lines + 1 <= linesInDay) {
            const auto parsedWall = parseIsoLocal(differentialWall);
            MeasurementLabels labels;
            labels[LabelField::Event] = "4x100 free";
            labels[LabelField::Heat] = "heat-" + std::to_string(n / LabelEvery % Heats + 1);
            JournalLine label;
            label[JournalColumn::WallTime] = wall(touch + 1.0);
            label[JournalColumn::Record] = "label";
            label[JournalColumn::Note]
                = labelRecordText(measurementKeyOf(*parsedWall, release, touch), labels);
            out << label.joined();
            ++lines;
        }
        ++n;
    }
}

struct Figures
{
    double firstRowsMs = 0;
    double loadedMs = 0;
    double longestStallMs = 0;
    long residentKb = 0;
    long peakKb = 0;
    int rows = 0;
    double reportMs = 0; // the PDF of one heat; 0 when not asked
    long reportPeakKb = 0;
    int reportRows = 0;
};

Figures openInWindow(const QString &directory, const QString &reportPath, int argc, char *argv[])
{
    QApplication application(argc, argv);
    HistoryWindow window(directory, {});
    window.show();
    QApplication::processEvents();
    Figures figures;
    QElapsedTimer clock;
    clock.start();
    // A timer due every millisecond: the longest gap between its ticks is the longest the
    // window thread was busy with something else.
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        figures.longestStallMs
            = std::max(figures.longestStallMs, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    ticker.start();
    window.startLoading();
    while (!window.isLoaded()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (figures.firstRowsMs == 0 && window.model().rowCount() > 0) {
            // The first rows are in the table once it has painted them.
            QApplication::processEvents();
            figures.firstRowsMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        }
    }
    QApplication::processEvents();
    ticker.stop();
    figures.loadedMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    figures.residentKb = kv::bench::residentKilobytes();
    figures.peakKb = kv::bench::peakResidentKilobytes();
    figures.rows = window.model().rowCount();
    if (!reportPath.isEmpty()) {
        kv::test::labelSearch(window)->setText(QString::fromLatin1(ReportedHeat));
        QApplication::processEvents();
        figures.reportRows = window.filterModel().rowCount();
        clock.restart();
        if (window.exportPdf(reportPath).isEmpty())
            figures.reportMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        figures.reportPeakKb = kv::bench::peakResidentKilobytes();
    }
    return figures;
}

Figures runInChild(const QString &directory, const QString &reportPath, int argc, char *argv[])
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        std::exit(1);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const Figures figures = openInWindow(directory, reportPath, argc, argv);
        const ssize_t written = ::write(pipeEnds[1], &figures, sizeof figures);
        ::_exit(written == sizeof figures ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    Figures figures;
    const bool got = ::read(pipeEnds[0], &figures, sizeof figures) == sizeof figures;
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!got)
        std::exit(1);
    return figures;
}

// The program's own `--export-csv` over the journals under `dataHome`: its peak resident
// memory in kilobytes (from the kernel's accounting of the child), and its time.
std::pair<long, double> headlessCsvExport(const std::string &dataHome, const std::string &csv)
{
    const std::string program
        = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kv330-vivido-vizid")
              .string();
    QElapsedTimer clock;
    clock.start();
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        ::execl(program.c_str(), program.c_str(), "--export-csv", csv.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    rusage usage {};
    ::wait4(child, &status, 0, &usage);
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s --export-csv failed\n", program.c_str());
        std::exit(1);
    }
    return { usage.ru_maxrss, ms };
}

std::pair<double, double> medianAndWorst(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return { values[values.size() / 2], values.back() };
}

void runCase(const char *name, int days, bool labelled, int runs, int argc, char *argv[])
{
    QTemporaryDir dataHome;
    if (!dataHome.isValid())
        std::exit(1);
    const std::string directory = dataHome.path().toStdString() + "/kv330";
    std::filesystem::create_directory(directory);
    for (int day = 0; day < days; ++day)
        writeDay(directory, day, TotalLines / days, labelled);
    std::printf(
        "%s: %d journal file(s), %d lines, %.1f MB\n", name, days, TotalLines,
        static_cast<double>(std::filesystem::file_size(directory + "/journal-2024-01-01.csv")
                            * static_cast<std::uintmax_t>(days))
            / (1024.0 * 1024.0));

    const QString report = labelled ? dataHome.filePath(QStringLiteral("heat.pdf")) : QString();
    std::vector<double> first, loaded, stall, peak, reportPeak, csvPeak, csvMs;
    for (int run = 0; run < runs; ++run) {
        const Figures f = runInChild(QString::fromStdString(directory), report, argc, argv);
        const auto [csvKb, ms]
            = headlessCsvExport(dataHome.path().toStdString(),
                                dataHome.filePath(QStringLiteral("out.csv")).toStdString());
        std::printf("  run %d: %d rows; first rows %.1f ms, all read %.1f ms, longest stall %.1f "
                    "ms, resident %.1f MB (peak %.1f MB)",
                    run + 1, f.rows, f.firstRowsMs, f.loadedMs, f.longestStallMs,
                    static_cast<double>(f.residentKb) / 1024.0,
                    static_cast<double>(f.peakKb) / 1024.0);
        if (labelled)
            std::printf("; PDF of %d rows %.1f ms (peak %.1f MB)", f.reportRows, f.reportMs,
                        static_cast<double>(f.reportPeakKb) / 1024.0);
        std::printf("; --export-csv %.1f ms (peak %.1f MB)\n", ms,
                    static_cast<double>(csvKb) / 1024.0);
        first.push_back(f.firstRowsMs);
        loaded.push_back(f.loadedMs);
        stall.push_back(f.longestStallMs);
        peak.push_back(static_cast<double>(f.peakKb) / 1024.0);
        reportPeak.push_back(static_cast<double>(f.reportPeakKb) / 1024.0);
        csvPeak.push_back(static_cast<double>(csvKb) / 1024.0);
        csvMs.push_back(ms);
    }
    const auto [firstMedian, firstWorst] = medianAndWorst(first);
    const auto [loadedMedian, loadedWorst] = medianAndWorst(loaded);
    const auto [stallMedian, stallWorst] = medianAndWorst(stall);
    const auto [peakMedian, peakWorst] = medianAndWorst(peak);
    const auto [csvPeakMedian, csvPeakWorst] = medianAndWorst(csvPeak);
    const auto [csvMsMedian, csvMsWorst] = medianAndWorst(csvMs);
    std::printf("  median (worst): first rows %.1f (%.1f) ms, all read %.1f (%.1f) ms, longest "
                "stall %.1f (%.1f) ms, window peak %.1f (%.1f) MB\n",
                firstMedian, firstWorst, loadedMedian, loadedWorst, stallMedian, stallWorst,
                peakMedian, peakWorst);
    if (labelled) {
        const auto [reportMedian, reportWorst] = medianAndWorst(reportPeak);
        std::printf("  median (worst): window peak after the PDF of %s %.1f (%.1f) MB\n",
                    ReportedHeat, reportMedian, reportWorst);
    }
    std::printf("  median (worst): --export-csv %.1f (%.1f) ms, peak %.1f (%.1f) MB\n", csvMsMedian,
                csvMsWorst, csvPeakMedian, csvPeakWorst);
}

} // namespace

int main(int argc, char *argv[])
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    runCase("season", SeasonDays, false, runs, argc, argv);
    runCase("one day", 1, true, runs, argc, argv);
    return 0;
}
