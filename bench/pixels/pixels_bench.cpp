// Time from a report written to the controller socket to the readout's new colour on the
// screen, beside a plain QLabel whose colour changes when a message arrives on a socket,
// measured the same way, in alternating rounds: the median of each and the ratio.
//
//   pixels_bench [rounds]     (default 9)
//
// The bench starts a virtual display of its own (Xvfb with openbox); no DISPLAY is needed.
// The clock starts just before the write of the report that completes a relay takeover (or,
// for the label, of its message) and stops when the screen, read from the root as the
// monitor shows it, has the verdict's colour at a point of the window's client area. The
// rounds alternate between an acceptable and an early takeover (lime green and red), so
// each one changes the colour; the first round maps the windows and is not counted. The
// program is the built binary kv330-vivido-vizid beside the bench, with a settings file,
// journal folder and controller socket of its own.
#include "bench/common/virtualscreen.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using kv::bench::monotonicMicroseconds;

namespace {

constexpr long Green = 0x00FF00;
constexpr long Red = 0xFF0000;
// Where the verdict's colour shows: the readout's margin, the label's background.
constexpr int ProbeX = 3;
constexpr int ProbeY = 3;

void sleepMicroseconds(long microseconds)
{
    const timespec pause { microseconds / 1'000'000, (microseconds % 1'000'000) * 1000 };
    nanosleep(&pause, nullptr);
}

bool sendMessage(int socket, const std::string &message)
{
    return send(socket, message.data(), message.size(), MSG_NOSIGNAL)
        == static_cast<ssize_t>(message.size());
}

pid_t startProgram(const std::vector<std::string> &command, const std::string &folder)
{
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        std::vector<char *> arguments;
        for (const std::string &argument : command)
            arguments.push_back(const_cast<char *>(argument.c_str()));
        arguments.push_back(nullptr);
        execv(arguments[0], arguments.data());
        _exit(127);
    }
    return child;
}

// One side of the comparison: how to make its window take a colour, and where to look.
struct Case
{
    const char *name = "";
    std::string title;
    // Everything up to the message that changes the colour, which it returns.
    std::function<std::string(bool green)> prepare;
    int socket = -1;
    std::uint32_t window = 0;
    int probeX = 0;
    int probeY = 0;
    std::vector<long long> times;
};

// Microseconds from the write of the message to the colour on the screen; -1 when it did
// not come within 5 s.
long long timedChange(const kv::bench::VirtualScreen &screen, Case &one, bool green)
{
    const std::string message = one.prepare(green);
    const long wanted = green ? Green : Red;
    const long long start = monotonicMicroseconds();
    if (!sendMessage(one.socket, message))
        return -1;
    while (monotonicMicroseconds() - start < 5'000'000) {
        if (screen.rootPixel(one.probeX, one.probeY) == wanted)
            return monotonicMicroseconds() - start;
        sleepMicroseconds(100);
    }
    return -1;
}

// The first round: the window is found and left to settle where it goes, then the probe's
// place on the root is known.
bool firstChange(const kv::bench::VirtualScreen &screen, Case &one)
{
    if (!sendMessage(one.socket, one.prepare(true)))
        return false;
    for (int tenth = 0; tenth < 100 && !one.window; ++tenth) {
        one.window = screen.windowTitled(one.title);
        sleepMicroseconds(100'000);
    }
    sleepMicroseconds(1'500'000);
    one.probeX = ProbeX;
    one.probeY = ProbeY;
    return one.window && screen.rootPoint(one.window, one.probeX, one.probeY)
        && screen.rootPixel(one.probeX, one.probeY) == Green;
}

int connectToController(const std::string &path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    for (int tenth = 0; tenth < 100; ++tenth) {
        const int socket = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            return socket;
        close(socket);
        sleepMicroseconds(100'000);
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::filesystem::path here = std::filesystem::canonical("/proc/self/exe").parent_path();
    char scratchTemplate[] = "/tmp/pixels-bench-XXXXXX";
    if (!mkdtemp(scratchTemplate))
        return 1;
    const std::string scratch = scratchTemplate;
    const std::string work = scratch + "/work";
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(scratch + "/run");
    std::filesystem::permissions(scratch + "/run", std::filesystem::perms::owner_all);
    const std::string controllerSocket = scratch + "/kv330.sock";
    setenv("KV330_SOCKET", controllerSocket.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (scratch + "/run").c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str(), 1);
    // Touchpad on input 1, starting block on input 2; the readout at 600,500, 400 x 300.
    std::ofstream(work + "/KV330Settings.ini")
        << "[Input1]\nType=0\n[Input2]\nType=1\n"
           "[Display]\nSLeft=600\nSTop=500\nSWidth=400\nSHeight=300\n";

    int status = 0;
    {
        const kv::bench::VirtualScreen screen(scratch);
        if (!screen.ok()) {
            std::fprintf(stderr, "pixels_bench: %s\n", screen.error().c_str());
            return 1;
        }
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0)
            return 1;
        const pid_t label
            = startProgram({ (here / "pixels_label").string(), std::to_string(pair[1]) }, work);
        close(pair[1]);
        const pid_t program = startProgram({ (here / "kv330-vivido-vizid").string() }, work);

        std::vector<Case> cases(2);
        cases[0].name = "QLabel colour (yardstick)";
        cases[0].title = "Yardstick";
        cases[0].prepare = [](bool green) { return std::string(green ? "g" : "r"); };
        cases[0].socket = pair[0];
        cases[1].name = "readout";
        cases[1].title = "Differential";
        cases[1].prepare = [&cases](bool green) {
            // A takeover: the block held, the pad touched, then the block
            // left 0.1 s after the touch (acceptable) or before it (early).
            // Bursts end after 2 s, so each round starts afresh.
            const int controller = cases[1].socket;
            sendMessage(controller, "0 0\n");
            sleepMicroseconds(2'100'000);
            sendMessage(controller, "0 1\n");
            sleepMicroseconds(30'000);
            sendMessage(controller, green ? "1 1\n" : "0 0\n");
            sleepMicroseconds(100'000);
            return std::string("1 0\n");
        };
        cases[1].socket = connectToController(controllerSocket);

        for (Case &one : cases) {
            if (one.socket < 0 || !firstChange(screen, one)) {
                std::fprintf(stderr, "pixels_bench: %s never turned lime green\n", one.name);
                status = 1;
            }
        }
        for (int round = 1; round <= rounds && status == 0; ++round) {
            for (Case &one : cases) {
                const long long time = timedChange(screen, one, round % 2 == 0);
                if (time < 0) {
                    std::fprintf(stderr, "pixels_bench: %s did not change colour\n", one.name);
                    status = 1;
                    break;
                }
                one.times.push_back(time);
            }
        }
        if (status == 0) {
            const double yardstick = kv::bench::medianMilliseconds(cases.front().times);
            std::printf("message written to colour on the screen, Xvfb + openbox (%d rounds):\n",
                        rounds);
            for (const Case &one : cases) {
                const double median = kv::bench::medianMilliseconds(one.times);
                std::printf("  %-26s median %6.2f ms  %.2fx\n", one.name, median,
                            median / yardstick);
            }
        }
        for (const Case &one : cases)
            close(one.socket);
        kill(program, SIGTERM);
        kill(label, SIGTERM);
        waitpid(program, nullptr, 0);
        waitpid(label, nullptr, 0);
    }
    if (status == 0)
        std::filesystem::remove_all(scratch);
    else
        std::fprintf(stderr, "pixels_bench: the files are kept in %s\n", scratch.c_str());
    return status;
}
