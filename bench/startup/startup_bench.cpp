// Time from exec to the first painted main window on a screen, beside a Qt Widgets hello window
// of the same size started the same way, in alternating rounds; then resident memory after
// start and after 100,000 logged events.
//
//   startup_bench [rounds]     (default 9)
//
// The bench starts a virtual display of its own (Xvfb with openbox), so no DISPLAY is needed
// and nothing of the desktop it runs on plays a part. A window counts as painted when the
// screen (read from the root, as the monitor shows it) has, at a point of the window's client
// area, the colour the window settles to there; the first round learns that colour and is not
// counted. The program is the built binary kv330-vivido-vizid beside the bench, in a working
// folder, journal folder and controller socket of its own.
#include "app/applicationsetup.h"
#include "app/programwindows.h"
#include "bench/common/residentmemory.h"
#include "bench/common/virtualscreen.h"
#include "core/wallclock.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kv;
using kv::bench::monotonicMicroseconds;
using kv::bench::residentKilobytes;

namespace {

// Notes when anything of the main window is first painted: its panels cover it whole, so
// the paint goes to them rather than to the window itself.
class FirstPaint final : public QObject
{
public:
    explicit FirstPaint(QWidget *window)
        : m_window(window)
    {
    }
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *widget = qobject_cast<QWidget *>(watched);
            painted = painted || (widget && widget->window() == m_window);
        }
        return false;
    }

private:
    QWidget *m_window;
};

struct MemoryFigures
{
    long afterStartKb;
    long afterEventsKb;
};

// The memory child: the program's windows offscreen, then 100,000 logged events.
int runMemoryChild(int resultFd, const char *workingDirectory)
{
    QDir::setCurrent(QString::fromLocal8Bit(workingDirectory));
    int argc = 1;
    char name[] = "startup_bench";
    char *argv[] = { name, nullptr };
    QApplication application(argc, argv);
    setUpApplication();
    kv::SystemWallClock clock;
    ProgramWindows windows(clock, QDir::current().filePath(QStringLiteral("journal")));
    FirstPaint firstPaint(&windows.MainForm);
    application.installEventFilter(&firstPaint);
    windows.MainForm.show();
    while (!firstPaint.painted)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);

    MemoryFigures figures {};
    figures.afterStartKb = residentKilobytes();
    // Types without a pair rule: every event is logged, none is evaluated further.
    windows.MainForm.core().setInputType(1, -1);
    // The window's messages run between events, as they do between key presses and
    // controller reports.
    for (int i = 0; i < 50'000; ++i) {
        const std::uint16_t key = i % 2 ? 66 : 65;
        windows.MainForm.core().SimulateKeyDown(key);
        windows.MainForm.core().SimulateKeyUp(key);
        QApplication::processEvents();
    }
    figures.afterEventsKb = residentKilobytes();
    if (write(resultFd, &figures, sizeof figures) != sizeof figures)
        return 1;
    return 0;
}

bool measureMemory(const char *self, const std::string &scratch)
{
    const int runs = 3;
    std::vector<long> afterStart;
    std::vector<long> afterEvents;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (int run = 0; run < runs; ++run) {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execl("/proc/self/exe", self, "--memory-child", fd.c_str(), scratch.c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        MemoryFigures figures {};
        const bool got = read(fds[0], &figures, sizeof figures) == sizeof figures;
        close(fds[0]);
        waitpid(child, nullptr, 0);
        if (!got)
            return false;
        afterStart.push_back(figures.afterStartKb);
        afterEvents.push_back(figures.afterEventsKb);
    }
    unsetenv("QT_QPA_PLATFORM");
    std::sort(afterStart.begin(), afterStart.end());
    std::sort(afterEvents.begin(), afterEvents.end());
    std::printf("resident memory after start: %.1f MB\n",
                static_cast<double>(afterStart[runs / 2]) / 1024.0);
    std::printf("resident memory after 100,000 logged events: %.1f MB\n",
                static_cast<double>(afterEvents[runs / 2]) / 1024.0);
    return true;
}

struct Case
{
    const char *name;
    std::string program;
    std::string title;
    long settled = -1; // the colour at the probe once painted, learnt in the first round
    std::vector<long long> times;
};

// Where both windows show their background once painted: the main window's white panel,
// the label's window colour.
constexpr int ProbeX = 200;
constexpr int ProbeY = 260;

// Starts one case and waits for its window's first paint on the screen; the microseconds
// from the fork, -1 when it did not come within 10 s. The first round learns the colour.
long long timedStart(const kv::bench::VirtualScreen &screen, Case &one,
                     const std::string &workingFolder)
{
    const long long start = monotonicMicroseconds();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(workingFolder.c_str()) != 0)
            _exit(127);
        execl(one.program.c_str(), one.program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    long long painted = -1;
    std::uint32_t window = 0;
    const timespec pause { 0, 500'000 };
    while (monotonicMicroseconds() - start < 10'000'000) {
        if (!window)
            window = screen.windowTitled(one.title);
        if (window && one.settled < 0) {
            const timespec settle { 1, 500'000'000 };
            nanosleep(&settle, nullptr);
            one.settled = screen.screenPixel(window, ProbeX, ProbeY);
            painted = monotonicMicroseconds() - start;
            break;
        }
        if (window && screen.screenPixel(window, ProbeX, ProbeY) == one.settled) {
            painted = monotonicMicroseconds() - start;
            break;
        }
        nanosleep(&pause, nullptr);
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return painted;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--memory-child") == 0)
        return runMemoryChild(std::atoi(argv[2]), argv[3]);

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::filesystem::path here = std::filesystem::canonical("/proc/self/exe").parent_path();
    QTemporaryDir scratchFolder;
    const std::string scratch = scratchFolder.path().toStdString();
    // The program's files, the socket and the journal in the scratch folder.
    const std::string work = scratch + "/work";
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(scratch + "/run");
    std::filesystem::permissions(scratch + "/run", std::filesystem::perms::owner_all);
    setenv("KV330_SOCKET", (scratch + "/kv330.sock").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (scratch + "/run").c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);

    {
        const kv::bench::VirtualScreen screen(scratch);
        if (!screen.ok()) {
            std::fprintf(stderr, "startup_bench: %s\n", screen.error().c_str());
            scratchFolder.setAutoRemove(false);
            return 1;
        }
        std::vector<Case> cases = {
            { "Qt hello window (yardstick)", (here / "startup_hello").string(), "Hello", -1, {} },
            { "main window",
              (here / "kv330-vivido-vizid").string(),
              "KV330 Vivido Vizid 1.1",
              -1,
              {} },
        };
        for (int round = 0; round < rounds + 1; ++round) {
            for (Case &one : cases) {
                const long long time = timedStart(screen, one, work);
                if (time < 0) {
                    std::fprintf(stderr, "startup_bench: %s was not painted\n", one.name);
                    return 1;
                }
                if (round > 0)
                    one.times.push_back(time);
            }
        }
        const double yardstick = kv::bench::medianMilliseconds(cases.front().times);
        std::printf("exec to first painted window on Xvfb + openbox (%d rounds):\n", rounds);
        for (const Case &one : cases) {
            const double median = kv::bench::medianMilliseconds(one.times);
            std::printf("  %-28s median %6.1f ms  %.2fx\n", one.name, median, median / yardstick);
        }
    }
    return measureMemory(argv[0], scratch) ? 0 : 1;
}
