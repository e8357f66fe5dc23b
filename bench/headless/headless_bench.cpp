// The program's paths without a window (--version, --help, --export-csv of an empty journal)
// beside a bare QCoreApplication that exits at once, started the same way, in alternating
// rounds: the median time of each and its ratio to the yardstick. The export syncs its file
// and folder before it ends, which on a busy disk takes longer than the whole start; it is
// timed once writing under /tmp and once on the memory file system /dev/shm (when there is
// one), where the sync costs nothing and the start is what is left.
//
//   headless_bench [rounds]     (default 9)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

long long monotonicMicroseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000LL + now.tv_nsec / 1000;
}

// Microseconds from fork to the child's end; -1 when it failed.
long long timedRun(const std::vector<std::string> &command)
{
    const long long start = monotonicMicroseconds();
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char *> arguments;
        for (const std::string &argument : command)
            arguments.push_back(const_cast<char *>(argument.c_str()));
        arguments.push_back(nullptr);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(127);
        execv(arguments[0], arguments.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0)
        return -1;
    return monotonicMicroseconds() - start;
}

double median(std::vector<long long> values)
{
    std::sort(values.begin(), values.end());
    return static_cast<double>(values[values.size() / 2]) / 1000.0;
}

} // namespace

int main(int argc, char *argv[])
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::filesystem::path here = std::filesystem::canonical("/proc/self/exe").parent_path();
    const std::string program = (here / "kv330-vivido-vizid").string();
    // An empty journal folder of its own, so the export reads nothing of the user's.
    char scratch[] = "/tmp/headless-bench-XXXXXX";
    if (!mkdtemp(scratch))
        return 1;
    setenv("XDG_DATA_HOME", scratch, 1);
    const std::string csv = std::string(scratch) + "/out.csv";
    char memoryScratch[] = "/dev/shm/headless-bench-XXXXXX";
    const bool inMemory = mkdtemp(memoryScratch) != nullptr;

    struct Case
    {
        const char *name;
        std::vector<std::string> command;
        std::vector<long long> times;
    };
    std::vector<Case> cases = {
        { "bare QCoreApplication (yardstick)", { (here / "bare_qcoreapplication").string() }, {} },
        { "--version", { program, "--version" }, {} },
        { "--help", { program, "--help" }, {} },
        { "--export-csv, empty journal", { program, "--export-csv", csv }, {} },
    };
    if (inMemory)
        cases.push_back({ "--export-csv, empty journal, /dev/shm",
                          { program, "--export-csv", std::string(memoryScratch) + "/out.csv" },
                          {} });
    for (int round = 0; round < rounds + 1; ++round) {
        for (Case &one : cases) {
            const long long time = timedRun(one.command);
            if (time < 0) {
                std::fprintf(stderr, "%s failed\n", one.name);
                return 1;
            }
            if (round > 0) // the first round warms the caches
                one.times.push_back(time);
        }
    }
    const double yardstick = median(cases.front().times);
    for (const Case &one : cases)
        std::printf("%-40s median %6.2f ms  %.2fx\n", one.name, median(one.times),
                    median(one.times) / yardstick);
    std::filesystem::remove_all(scratch);
    if (inMemory)
        std::filesystem::remove_all(memoryScratch);
    return 0;
}
