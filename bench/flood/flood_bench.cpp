// The program's windows, journal and timeline under a flood from the simulator
// (`kv330-sim flood N`, as fast as the socket takes it), beside a yardstick: a plain loop
// that accepts the same simulator on a socket of its own and writes one journal-like line
// per report to a file (buffered), nothing else. Each round runs both, each in a fresh
// process of this program, in alternating order; the medians and their ratio are printed,
// with the longest stall of the window thread, the resident memory before the flood, at its
// peak and 2 s after it, and whether the journal kept every record.
//
// With a chatter time, the flood follows at once on that many seconds of a chattering input
// (1,000 reports a second, as a bouncing contact gives), as at a pool with a bad cable.
//
//   flood_bench [--rounds R] [reports [chatter seconds [input1 type input2 type]]]
//               (offscreen; default 3 rounds, 1,000,000 reports, 0, and the types of a
//               fresh start)
#include "app/applicationsetup.h"
#include "app/programwindows.h"
#include "bench/common/residentmemory.h"
#include "core/wallclock.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace kv;
using kv::bench::residentKilobytes;

namespace {

// Both contacts of a relay takeover bouncing: each round gives a differential.
constexpr const char *ChatterPattern[] = { " 1 0\n", " 1 1\n", " 0 1\n", " 0 0\n" };

// How long after the flood the memory left is read.
constexpr qint64 SettleMs = 2000;

struct Workload
{
    long reports = 1'000'000;
    long chatterSeconds = 0;
    std::string input1Type; // empty: a fresh start's
    std::string input2Type;

    long chatterReports() const { return chatterSeconds * 1000; }
    // Every report is one edge of input 1: one line each (the journal adds the chatter
    // warnings on top).
    long lines() const { return reports + chatterReports(); }
};

// What one round of either side measured; the yardstick fills only the time.
struct RoundResult
{
    double seconds = 0;
    double cpuSeconds = 0; // the process's own, all its threads, during the drain
    long longestStallMs = 0;
    long beforeKb = 0;
    long peakKb = 0;
    long afterKb = 0;
    unsigned long long written = 0;
    unsigned long long dropped = 0;
    int simulatorExit = 0;
    bool complete = false;
};

std::string resultLine(const RoundResult &r)
{
    std::ostringstream line;
    line << "result " << r.seconds << ' ' << r.cpuSeconds << ' ' << r.longestStallMs << ' '
         << r.beforeKb << ' ' << r.peakKb << ' ' << r.afterKb << ' ' << r.written << ' '
         << r.dropped << ' ' << r.simulatorExit << ' ' << (r.complete ? 1 : 0) << '\n';
    return line.str();
}

std::optional<RoundResult> parseResult(const std::string &line)
{
    std::istringstream in(line);
    std::string word;
    RoundResult r;
    int complete = 0;
    if (!(in >> word) || word != "result")
        return std::nullopt;
    if (!(in >> r.seconds >> r.cpuSeconds >> r.longestStallMs >> r.beforeKb >> r.peakKb >> r.afterKb
          >> r.written >> r.dropped >> r.simulatorExit >> complete))
        return std::nullopt;
    r.complete = complete != 0;
    return r;
}

// Processor time of this process so far, every thread's, user and system.
double processorSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string ownDirectory()
{
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path().string();
}

void writeChatterScript(const std::string &path, long chatterReports)
{
    std::ofstream script(path);
    for (long ms = 0; ms < chatterReports; ++ms)
        script << ms << ChatterPattern[ms % 4];
}

// The shell line that runs the simulator: the chatter script first, when there is one.
std::vector<std::string> simulatorCommand(const std::string &simulator, const std::string &script,
                                          const Workload &work)
{
    if (work.chatterReports() == 0)
        return { "/bin/sh", "-c", "exec \"$0\" flood \"$1\"", simulator,
                 std::to_string(work.reports) };
    return { "/bin/sh", "-c",   "\"$0\" script \"$1\" && exec \"$0\" flood \"$2\"",
             simulator, script, std::to_string(work.reports) };
}

// ---- The program's side -------------------------------------------------------------

// The window thread's own loop for a while, as the program runs it.
void runLoopFor(qint64 milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(milliseconds), &loop, &QEventLoop::quit);
    loop.exec();
}

RoundResult programRound(int argc, char *argv[], const Workload &work)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    qputenv("KV330_SOCKET",
            QDir(scratch.path()).filePath(QStringLiteral("kv330.sock")).toLocal8Bit());
    QDir::setCurrent(scratch.path());
    if (!work.input1Type.empty()) {
        // The device pair, as the settings file gives it (0 Touchpad .. 3 Push Button).
        std::ofstream settings("KV330Settings.ini");
        settings << "[Input1]\nType=" << work.input1Type << "\n[Input2]\nType=" << work.input2Type
                 << "\n";
    }
    QApplication application(argc, argv);
    setUpApplication();
    SystemWallClock clock;
    ProgramWindows windows(clock, QDir(scratch.path()).filePath(QStringLiteral("journal")));
    windows.MainForm.show(); // prepares the controller library
    runLoopFor(500);

    RoundResult result;
    result.beforeKb = residentKilobytes();
    // The window thread's heartbeat: the longest gap between two ticks is its longest stall.
    QElapsedTimer sinceTick;
    qint64 longestStallMs = 0;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, &application,
                     [&] { longestStallMs = std::max(longestStallMs, sinceTick.restart()); });
    long peakKb = result.beforeKb;
    QTimer memory;
    memory.setInterval(50);
    QObject::connect(&memory, &QTimer::timeout, &application,
                     [&] { peakKb = std::max(peakKb, residentKilobytes()); });

    const std::string script = QDir(scratch.path()).filePath("chatter.txt").toStdString();
    writeChatterScript(script, work.chatterReports());
    const std::vector<std::string> command
        = simulatorCommand(ownDirectory() + "/kv330-sim", script, work);
    QProcess simulator;
    simulator.setProgram(QString::fromStdString(command.front()));
    QStringList arguments;
    for (std::size_t i = 1; i < command.size(); ++i)
        arguments << QString::fromStdString(command[i]);
    simulator.setArguments(arguments);
    QElapsedTimer elapsed;
    const double cpuBefore = processorSeconds();
    elapsed.start();
    sinceTick.start();
    heartbeat.start();
    memory.start();
    simulator.start();
    const auto expected = static_cast<std::uint64_t>(work.lines());
    const auto journaled = [&windows] {
        const SessionJournalStats stats = windows.Journal.stats();
        return stats.written + stats.dropped;
    };
    {
        // The loop sleeps between looks: spinning here would take a processor from the
        // threads it measures.
        QEventLoop loop;
        QTimer look;
        look.setInterval(5);
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (journaled() >= expected || elapsed.elapsed() >= 600'000)
                loop.quit();
        });
        look.start();
        loop.exec();
    }
    result.seconds = static_cast<double>(elapsed.elapsed()) / 1000.0;
    result.cpuSeconds = processorSeconds() - cpuBefore;
    // What stays once the flood is over, the window left to its own loop meanwhile.
    runLoopFor(SettleMs);
    result.afterKb = residentKilobytes();
    heartbeat.stop();
    memory.stop();
    simulator.waitForFinished();
    result.longestStallMs = static_cast<long>(longestStallMs);
    result.peakKb = peakKb;
    result.simulatorExit = simulator.exitCode();
    const SessionJournalStats stats = windows.Journal.stats();
    result.written = stats.written;
    result.dropped = stats.dropped;
    result.complete = stats.dropped == 0 && stats.written >= expected;
    return result;
}

// ---- The yardstick: a plain receive-and-write loop ----------------------------------

// A line shaped like the journal's event line: wall time, kind, input, edge, clock time,
// log text, source, and the empty columns after them.
int formatPlainLine(char *out, std::size_t size, const timespec &now, long count)
{
    tm local {};
    localtime_r(&now.tv_sec, &local);
    const long ms = now.tv_nsec / 1'000'000;
    const long secondsOfDay = local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
    return std::snprintf(out, size,
                         "%04d-%02d-%02dT%02d:%02d:%02d.%03ld+00:00,event,1,%s,%ld.%03ld,"
                         "%02d:%02d:%02d.%03ld,controller,,,,,,,,,,,\n",
                         local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec, ms, count % 2 == 0 ? "Down" : "Up",
                         secondsOfDay, ms, local.tm_hour, local.tm_min, local.tm_sec, ms);
}

RoundResult plainRound(const Workload &work)
{
    RoundResult result;
    char folderTemplate[] = "/tmp/flood-plain-XXXXXX";
    const char *folder = mkdtemp(folderTemplate);
    if (!folder)
        return result;
    const std::string socketPath = std::string(folder) + "/kv330.sock";
    const std::string linesPath = std::string(folder) + "/lines.csv";
    const std::string script = std::string(folder) + "/chatter.txt";
    writeChatterScript(script, work.chatterReports());

    const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address)
        || listen(listener, 16) != 0)
        return result;
    std::FILE *lines = std::fopen(linesPath.c_str(), "w");
    if (!lines)
        return result;

    setenv("KV330_SOCKET", socketPath.c_str(), 1);
    const std::vector<std::string> command
        = simulatorCommand(ownDirectory() + "/kv330-sim", script, work);
    std::vector<char *> arguments;
    for (const std::string &word : command)
        arguments.push_back(const_cast<char *>(word.c_str()));
    arguments.push_back(nullptr);

    const double cpuBefore = processorSeconds();
    const auto start = std::chrono::steady_clock::now();
    pid_t simulator = -1;
    if (posix_spawn(&simulator, arguments.front(), nullptr, nullptr, arguments.data(), environ)
        != 0)
        return result;
    long count = 0;
    char buffer[512];
    char line[256];
    while (count < work.lines()) {
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            break;
        for (;;) {
            const ssize_t got = recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            // Two numbers; the line is written whatever they say, as a journal would.
            std::int32_t input1 = 0;
            const char *end = buffer + got;
            std::from_chars(buffer, end, input1);
            timespec now {};
            clock_gettime(CLOCK_REALTIME, &now);
            const int length = formatPlainLine(line, sizeof line, now, count);
            std::fwrite(line, 1, static_cast<std::size_t>(length), lines);
            ++count;
        }
        close(client);
    }
    std::fflush(lines);
    result.seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.cpuSeconds = processorSeconds() - cpuBefore;
    std::fclose(lines);
    close(listener);
    int status = 0;
    waitpid(simulator, &status, 0);
    result.simulatorExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.written = static_cast<unsigned long long>(count);
    result.complete = count >= work.lines();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

// ---- The rounds -----------------------------------------------------------------------

std::optional<RoundResult> runRound(const std::string &mode, const Workload &work)
{
    std::string command = "'" + ownDirectory() + "/flood_bench' " + mode + ' '
        + std::to_string(work.reports) + ' ' + std::to_string(work.chatterSeconds);
    if (!work.input1Type.empty())
        command += " '" + work.input1Type + "' '" + work.input2Type + "'";
    std::FILE *child = popen(command.c_str(), "r");
    if (!child)
        return std::nullopt;
    std::optional<RoundResult> result;
    char text[512];
    while (std::fgets(text, sizeof text, child)) {
        if (auto parsed = parseResult(text))
            result = parsed;
    }
    pclose(child);
    return result;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double megabytes(double kilobytes) { return kilobytes / 1024.0; }

Workload workloadOf(int argc, char *argv[], int first)
{
    Workload work;
    if (argc > first)
        work.reports = std::strtol(argv[first], nullptr, 10);
    if (argc > first + 1)
        work.chatterSeconds = std::strtol(argv[first + 1], nullptr, 10);
    if (argc > first + 3) {
        work.input1Type = argv[first + 2];
        work.input2Type = argv[first + 3];
    }
    return work;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--program-round") == 0) {
        const RoundResult result = programRound(argc, argv, workloadOf(argc, argv, 2));
        std::fputs(resultLine(result).c_str(), stdout);
        return result.complete ? 0 : 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "--plain-round") == 0) {
        const RoundResult result = plainRound(workloadOf(argc, argv, 2));
        std::fputs(resultLine(result).c_str(), stdout);
        return result.complete ? 0 : 1;
    }

    int first = 1;
    long rounds = 3;
    if (argc > 2 && std::strcmp(argv[1], "--rounds") == 0) {
        rounds = std::max(1L, std::strtol(argv[2], nullptr, 10));
        first = 3;
    }
    const Workload work = workloadOf(argc, argv, first);
    if (work.chatterSeconds > 0)
        std::printf("after %ld s of chatter (%ld reports)\n", work.chatterSeconds,
                    work.chatterReports());
    std::printf("%ld rounds of %ld reports; each round runs the program and the plain loop\n",
                rounds, work.reports);
    std::fflush(stdout);

    std::vector<double> programSeconds, plainSeconds, programCpu, plainCpu, stalls, before, peak,
        after, kept;
    bool allKept = true;
    for (long round = 0; round < rounds; ++round) {
        // Alternating order, so neither side always runs on a machine the other just warmed.
        const bool programFirst = round % 2 == 0;
        std::optional<RoundResult> program, plain;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == programFirst)
                program = runRound("--program-round", work);
            else
                plain = runRound("--plain-round", work);
        }
        if (!program || !plain || !plain->complete) {
            std::printf("round %ld: a side did not finish\n", round + 1);
            allKept = false;
            continue;
        }
        allKept = allKept && program->complete && program->simulatorExit == 0;
        programSeconds.push_back(program->seconds);
        plainSeconds.push_back(plain->seconds);
        programCpu.push_back(program->cpuSeconds);
        plainCpu.push_back(plain->cpuSeconds);
        stalls.push_back(static_cast<double>(program->longestStallMs));
        before.push_back(static_cast<double>(program->beforeKb));
        peak.push_back(static_cast<double>(program->peakKb));
        after.push_back(static_cast<double>(program->afterKb));
        kept.push_back(static_cast<double>(program->afterKb - program->beforeKb));
        std::printf("round %ld: program %.2f s (%.2f s of processor), plain loop %.2f s "
                    "(%.2f s); longest stall %ld ms; "
                    "resident %.1f MB before, %.1f MB peak, %.1f MB %lld s after; "
                    "journal %llu written, %llu dropped\n",
                    round + 1, program->seconds, program->cpuSeconds, plain->seconds,
                    plain->cpuSeconds, program->longestStallMs,
                    megabytes(static_cast<double>(program->beforeKb)),
                    megabytes(static_cast<double>(program->peakKb)),
                    megabytes(static_cast<double>(program->afterKb)), SettleMs / 1000,
                    program->written, program->dropped);
        std::fflush(stdout);
    }
    if (programSeconds.empty())
        return 1;
    const double programMedian = median(programSeconds);
    const double plainMedian = median(plainSeconds);
    std::printf("drain of %ld reports, median: program %.2f s (%.0f reports/s), plain loop %.2f s "
                "(%.0f reports/s)\n",
                work.reports, programMedian, static_cast<double>(work.lines()) / programMedian,
                plainMedian, static_cast<double>(work.lines()) / plainMedian);
    std::printf("ratio program / plain loop: %.2f (goal: at most 1.5)\n",
                programMedian / plainMedian);
    // The simulator's share is the same on both sides and counted on neither.
    std::printf("processor time of the receiving process, median: program %.2f s, plain loop "
                "%.2f s\n",
                median(programCpu), median(plainCpu));
    std::printf("longest stall of the window thread: median %.0f ms, worst %.0f ms\n",
                median(stalls), *std::max_element(stalls.begin(), stalls.end()));
    std::printf("resident memory, median: %.1f MB before the flood, %.1f MB peak, %.1f MB %lld s "
                "after it: %+.1f MB (goal: at most 5 MB)\n",
                megabytes(median(before)), megabytes(median(peak)), megabytes(median(after)),
                SettleMs / 1000, megabytes(median(kept)));
    std::printf("journal: %s\n", allKept ? "every record in every round" : "RECORDS MISSING");
    return allKept ? 0 : 1;
}
