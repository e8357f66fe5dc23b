// A season of journals (1,000,000 lines over 200 day files) opened in the History window:
// the time to the first rows in the table, the time until every day is read, and the
// resident memory then. Each run is a child process of its own, so its memory is its own.
//
//   history_bench [runs]     (offscreen; prints each run, then the median and the worst)
#include "bench/common/residentmemory.h"
#include "storage/historyloader.h"
#include "storage/sessionjournal.h"
#include "ui/history/historywindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kv;

namespace {

constexpr int Days = 200;
constexpr int LinesPerDay = 5000;

// One day: relay takeovers, each four edges and its differential, and a label now and then.
void writeDay(const std::string &directory, int dayIndex)
{
    const std::int32_t day = dayNumber(2024, 1, 1) + dayIndex;
    const std::string date = isoDateText(day);
    std::ofstream out(directory + "/journal-" + date + ".csv", std::ios::binary);
    out << journalHeaderRow() << '\n';
    int lines = 0;
    int n = 0;
    char line[256];
    while (lines + 5 <= LinesPerDay) {
        const int ms = 8 * 3'600'000 + n * 7000;
        const double touch = ms / 1000.0;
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
        out << wall(release) << differential;
        event(1, "Up", touch + 0.6);
        lines += 5;
        ++n;
    }
}

struct Figures
{
    double firstRowsMs = 0;
    double loadedMs = 0;
    long residentKb = 0;
    long peakKb = 0;
    int rows = 0;
};

Figures openInWindow(const QString &directory, int argc, char *argv[])
{
    QApplication application(argc, argv);
    HistoryWindow window(directory, {});
    window.show();
    QApplication::processEvents();
    Figures figures;
    QElapsedTimer clock;
    clock.start();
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
    figures.loadedMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    figures.residentKb = kv::bench::residentKilobytes();
    figures.peakKb = kv::bench::peakResidentKilobytes();
    figures.rows = window.model().rowCount();
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir season;
    if (!season.isValid())
        return 1;
    for (int day = 0; day < Days; ++day)
        writeDay(season.path().toStdString(), day);
    std::printf("%d journal files, %d lines, in %s\n", Days, Days * LinesPerDay,
                qPrintable(season.path()));

    std::vector<Figures> all;
    for (int run = 0; run < runs; ++run) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return 1;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeEnds[0]);
            const Figures figures = openInWindow(season.path(), argc, argv);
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
            return 1;
        std::printf("run %d: %d rows; first rows %.1f ms, all read %.1f ms, resident %.1f MB "
                    "(peak %.1f MB)\n",
                    run + 1, figures.rows, figures.firstRowsMs, figures.loadedMs,
                    static_cast<double>(figures.residentKb) / 1024.0,
                    static_cast<double>(figures.peakKb) / 1024.0);
        all.push_back(figures);
    }
    const auto median = [&](auto field) {
        std::vector<double> values;
        for (const Figures &f : all)
            values.push_back(field(f));
        std::sort(values.begin(), values.end());
        return std::pair(values[values.size() / 2], values.back());
    };
    const auto first = median([](const Figures &f) { return f.firstRowsMs; });
    const auto loaded = median([](const Figures &f) { return f.loadedMs; });
    const auto peak
        = median([](const Figures &f) { return static_cast<double>(f.peakKb) / 1024.0; });
    std::printf("median (worst): first rows %.1f (%.1f) ms, all read %.1f (%.1f) ms, peak "
                "resident %.1f (%.1f) MB\n",
                first.first, first.second, loaded.first, loaded.second, peak.first, peak.second);
    return 0;
}
