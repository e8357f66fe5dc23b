// The program's windows, journal and timeline under a flood from the simulator
// (`kv330-sim flood N`, as fast as the socket takes it): the longest stall of the window
// thread, resident memory during and after the flood, and whether the journal kept every
// record.
//
//   flood_bench [reports]     (offscreen; default 1,000,000)
#include "app/applicationsetup.h"
#include "app/programwindows.h"
#include "bench/common/residentmemory.h"
#include "core/wallclock.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace kv;
using kv::bench::residentKilobytes;

int main(int argc, char *argv[])
{
    const long reports = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1'000'000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    qputenv("KV330_SOCKET",
            QDir(scratch.path()).filePath(QStringLiteral("kv330.sock")).toLocal8Bit());
    QDir::setCurrent(scratch.path());
    QApplication application(argc, argv);
    setUpApplication();
    SystemWallClock clock;
    ProgramWindows windows(clock, QDir(scratch.path()).filePath(QStringLiteral("journal")));
    windows.MainForm.show(); // prepares the controller library
    QApplication::processEvents();

    // The window thread's heartbeat: the longest gap between two ticks is its longest stall.
    QElapsedTimer sinceTick;
    qint64 longestStallMs = 0;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, &application,
                     [&] { longestStallMs = std::max(longestStallMs, sinceTick.restart()); });
    long peakKb = residentKilobytes();
    QTimer memory;
    memory.setInterval(50);
    QObject::connect(&memory, &QTimer::timeout, &application,
                     [&] { peakKb = std::max(peakKb, residentKilobytes()); });

    QProcess simulator;
    simulator.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/kv330-sim"));
    simulator.setArguments({ QStringLiteral("flood"), QString::number(reports) });
    QElapsedTimer elapsed;
    elapsed.start();
    sinceTick.start();
    heartbeat.start();
    memory.start();
    simulator.start();
    // Every report of the flood is one edge of input 1: one journal record each.
    const auto expected = static_cast<std::uint64_t>(reports);
    const auto journaled = [&windows] {
        const SessionJournalStats stats = windows.Journal.stats();
        return stats.written + stats.dropped;
    };
    while (journaled() < expected && elapsed.elapsed() < 600'000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double seconds = static_cast<double>(elapsed.elapsed()) / 1000.0;
    simulator.waitForFinished();
    heartbeat.stop();
    memory.stop();
    // Let the window settle, then see what stays.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const long afterKb = residentKilobytes();

    const SessionJournalStats stats = windows.Journal.stats();
    std::printf("reports: %ld, handled and journaled in %.1f s (%.0f reports/s)\n", reports,
                seconds, static_cast<double>(reports) / seconds);
    std::printf("simulator exit code: %d\n", simulator.exitCode());
    std::printf("longest stall of the window thread: %lld ms\n",
                static_cast<long long>(longestStallMs));
    std::printf("resident memory: peak %.1f MB during the flood, %.1f MB after it\n",
                static_cast<double>(peakKb) / 1024.0, static_cast<double>(afterKb) / 1024.0);
    std::printf("journal: %llu written, %llu dropped\n",
                static_cast<unsigned long long>(stats.written),
                static_cast<unsigned long long>(stats.dropped));
    return stats.dropped == 0 && stats.written >= expected ? 0 : 1;
}
