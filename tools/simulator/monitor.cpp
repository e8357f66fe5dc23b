// kv330-sim monitor.
#include "tools/simulator/monitor.h"

#include "kv330/hardwaresource.h"
#include "kv330/sourceconfig.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pthread.h>

namespace kv {

namespace {

// Only exactly 1 reads as pressed. "pressed " is padded to the length of "released" so that the
// columns line up.
const char *stateWord(std::int32_t state) { return state == 1 ? "pressed " : "released"; }

} // namespace

std::string monitorLine(const Report &report, const timespec &stamp, bool atOpening)
{
    // localtime_r is used because the device threads' callbacks call this outside the printing
    // lock.
    tm local {};
    const time_t seconds = stamp.tv_sec;
    localtime_r(&seconds, &local);
    char line[128];
    // Milliseconds come from the nanoseconds, e.g. 123456789 ns prints as 123; snprintf cuts off
    // anything beyond 128 bytes.
    std::snprintf(line, sizeof line, "%02d:%02d:%02d.%03ld  input 1 %s  input 2 %s%s",
                  local.tm_hour, local.tm_min, local.tm_sec, stamp.tv_nsec / 1'000'000,
                  stateWord(report.input1), stateWord(report.input2),
                  atOpening ? "  (read at opening)" : "");
    std::string text = line;
    // The last word keeps no padding at the end of the line.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

int runMonitor(std::ostream &out, std::ostream &err, int lane)
{
    // The path can be empty; the message below handles that case separately.
    const std::string path = defaultConfigPath(lane);
    const LoadedConfig loaded = loadSourceConfig(path);
    // Any configuration problem exits with 2, the help text's configuration error.
    if (!loaded.result.problems.empty()) {
        for (const std::string &problem : loaded.result.problems)
            err << "kv330-sim: " << problem << '\n';
        err << "kv330-sim: the program would not use this configuration either\n";
        return 2;
    }
    // Exit 1 covers both a missing file and a socket source, since there is no device to open.
    if (!loaded.found || loaded.result.config.source == SourceKind::Socket) {
        err << "kv330-sim: the configured source is the simulator socket ("
            << (loaded.found ? "source = socket in " + path
                             : (path.empty() ? std::string("no configuration file")
                                             : "no configuration file " + path))
            << "); monitor reads only a serial port or an input device. Reports on the socket "
               "are seen in the program: run kv330-vivido-vizid and open its event log "
               "(Alt+L).\n";
        return 1;
    }

    // Blocked before the device's threads start, so they inherit it and only sigwait sees
    // the signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // The lock keeps lines from concurrent callbacks whole, and std::endl flushes each line so it
    // shows at once even through a pipe.
    std::mutex printing;
    const auto print = [&printing](std::ostream &stream, const std::string &line) {
        const std::lock_guard lock(printing);
        stream << line << std::endl;
    };
    // Builds a report callback with atOpening fixed; the two built below differ only in that mark.
    const auto reportLine = [&out, &print](bool atOpening) {
        return [&out, &print, atOpening](const Report &report, const timespec &stamp) {
            print(out, monitorLine(report, stamp, atOpening));
        };
    };
    std::unique_ptr<ReopeningSource> source
        = keepHardwareSource(loaded.result.config,
                             { reportLine(true),
                               reportLine(false),
                               [&err, &print](LogLevel level, const std::string &message) {
                                   // Messages below Info level are dropped.
                                   if (level >= LogLevel::Info)
                                       print(err, "kv330-sim: " + message);
                               },
                               {} });
    int signal = 0;
    // The main thread blocks here until one of the three signals arrives. The source is then
    // stopped before return, so that its callbacks stop using the locals they hold by reference
    // before those go away.
    sigwait(&stopSignals, &signal);
    source->stop();
    return 0;
}

} // namespace kv
