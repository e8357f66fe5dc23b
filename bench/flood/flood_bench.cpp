// The program's windows, journal and timeline under a flood from the simulator
// (`kv330-sim flood N`, as fast as the socket takes it): the longest stall of the window
// thread, resident memory during and after the flood, and whether the journal kept every
// record.
//
// With a chatter time, the flood follows at once on that many seconds of a chattering input
// (1,000 reports a second, as a bouncing contact gives), as at a pool with a bad cable.
//
//   flood_bench [reports [chatter seconds [input1 type input2 type]]]
//               (offscreen; default 1,000,000, 0, and the types of a fresh start)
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

namespace {

// Both contacts of a relay takeover bouncing: each round gives a differential.
constexpr const char *ChatterPattern[] = { " 1 0\n", " 1 1\n", " 0 1\n", " 0 0\n" };

} // namespace

int main(int argc, char *argv[])
{
    const long reports = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1'000'000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    qputenv("KV330_SOCKET",
            QDir(scratch.path()).filePath(QStringLiteral("kv330.sock")).toLocal8Bit());
    QDir::setCurrent(scratch.path());
    if (argc > 4) {
        // The device pair, as the settings file gives it (0 Touchpad .. 3 Push Button).
        std::ofstream settings("KV330Settings.ini");
        settings << "[Input1]\nType=" << argv[3] << "\n[Input2]\nType=" << argv[4] << "\n";
    }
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

    const long chatterSeconds = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 0;
    const long chatterReports = chatterSeconds * 1000;
    const QString scriptPath = QDir(scratch.path()).filePath(QStringLiteral("chatter.txt"));
    {
        std::ofstream script(scriptPath.toStdString());
        for (long ms = 0; ms < chatterReports; ++ms)
            script << ms << ChatterPattern[ms % 4];
    }
    const QString simulatorPath
        = QCoreApplication::applicationDirPath() + QStringLiteral("/kv330-sim");
    QProcess simulator;
    simulator.setProgram(QStringLiteral("/bin/sh"));
    simulator.setArguments({ QStringLiteral("-c"),
                             QStringLiteral("\"$0\" script \"$1\" && exec \"$0\" flood \"$2\""),
                             simulatorPath, scriptPath, QString::number(reports) });
    if (chatterReports == 0)
        simulator.setArguments({ QStringLiteral("-c"), QStringLiteral("exec \"$0\" flood \"$1\""),
                                 simulatorPath, QString::number(reports) });
    QElapsedTimer elapsed;
    elapsed.start();
    sinceTick.start();
    heartbeat.start();
    memory.start();
    simulator.start();
    // Every report is one edge of input 1: one journal record each, and the chatter warnings.
    const auto expected = static_cast<std::uint64_t>(reports + chatterReports);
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
    if (chatterSeconds > 0)
        std::printf("after %ld s of chatter (%ld reports)\n", chatterSeconds, chatterReports);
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
