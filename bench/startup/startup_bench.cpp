// Time from process start to the main window shown, and resident memory after start and
// after 100,000 logged events. Runs the program's own start-up in a child process so the
// loading of the program and its libraries is counted.
//
//   startup_bench [runs]     (offscreen; prints the median and the worst of the runs)
#include "app/applicationsetup.h"
#include "app/programwindows.h"
#include "bench/common/residentmemory.h"
#include "core/wallclock.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kv;
using kv::bench::residentKilobytes;

namespace {

long long monotonicMicroseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000LL + now.tv_nsec / 1000;
}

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

struct ChildFigures
{
    long long shownAt;
    long afterStartKb;
    long afterEventsKb;
};

int runChild(int resultFd, const char *workingDirectory)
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

    ChildFigures figures {};
    figures.shownAt = monotonicMicroseconds();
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

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return runChild(std::atoi(argv[2]), argv[3]);

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir scratch;
    setenv("KV330_SOCKET", (scratch.path() + "/kv330.sock").toLocal8Bit().constData(), 1);
    std::vector<double> startMs;
    std::vector<long> afterStart;
    std::vector<long> afterEvents;
    for (int run = 0; run < runs; ++run) {
        int fds[2];
        if (pipe(fds) != 0)
            return 1;
        const long long startedAt = monotonicMicroseconds();
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execl("/proc/self/exe", argv[0], "--child", fd.c_str(),
                  scratch.path().toLocal8Bit().constData(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        ChildFigures figures {};
        const bool got = read(fds[0], &figures, sizeof figures) == sizeof figures;
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!got) {
            std::fprintf(stderr, "run %d: the child reported nothing\n", run);
            return 1;
        }
        startMs.push_back(static_cast<double>(figures.shownAt - startedAt) / 1000.0);
        afterStart.push_back(figures.afterStartKb);
        afterEvents.push_back(figures.afterEventsKb);
    }
    std::sort(startMs.begin(), startMs.end());
    std::sort(afterStart.begin(), afterStart.end());
    std::sort(afterEvents.begin(), afterEvents.end());
    const auto median = [](const auto &sorted) { return sorted[sorted.size() / 2]; };
    std::printf("start to main window shown: median %.1f ms, worst %.1f ms (%d runs)\n",
                median(startMs), startMs.back(), runs);
    std::printf("resident memory after start: %.1f MB\n",
                static_cast<double>(median(afterStart)) / 1024.0);
    std::printf("resident memory after 100,000 logged events: %.1f MB\n",
                static_cast<double>(median(afterEvents)) / 1024.0);
    return 0;
}
