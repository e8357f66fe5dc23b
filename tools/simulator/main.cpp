// kv330-sim: the companion controller simulator. Sends input-state reports to the
// controller library's local socket, one message each, interactively, from a timed
// script, once from the command line, or as a flood for load tests; or shows what the
// configured serial port or input device reads.
#include "assets/pictureresources.h"
#include "base/lane.h"
#include "core/eventkind.h"
#include "kv330/reportline.h"
#include "kv330/socketpath.h"
#include "tools/simulator/monitor.h"
#include "tools/simulator/reportclient.h"
#include "tools/simulator/script.h"
#include "tools/simulator/simwindow.h"
#include "ui/keyrepeat/keyrepeat.h"

#include <QApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

constexpr const char *HelpText
    = R"(Usage: kv330-sim [--socket PATH] [--types T1,T2] [MODE [ARGUMENTS]]

Sends input-state reports to the KV330 controller library's local socket, one
message each (a sequenced-packet socket, stamped by the system when sent), when the
socket is the program's configured source (the default).

Modes:
  interactive           (default) a window: hold key 1 / key 2, or press and hold the
                        two buttons, to hold input 1 / input 2; every change sends both
                        inputs' states. Started before the program, it shows
                        "waiting for the program…" and connects when it appears
  send REPORT...        send each report once, in order; a REPORT is "I1 I2" (one
                        argument) or "I1,I2", e.g.  send 0,1 1,1 1,0
  script FILE           replay a timed script at real timing; FILE "-" reads standard
                        input. Each line: <milliseconds from start> <input1> <input2>;
                        blank lines and lines starting with # are skipped
  flood N               send N reports as fast as possible, alternating "1 0" and "0 0"
  monitor               open the serial port or input device of the configuration file
                        (as the program does) and print its inputs' states, one line
                        per change, until interrupted; run it while the program is not

Input states are 32-bit integers; exactly 1 means active, anything else inactive.
send, script and flood end once the program has read every report.

Options:
  --socket PATH         the socket to send to (default: $KV330_SOCKET, else
                        $XDG_RUNTIME_DIR/kv330.sock, else /tmp/kv330-<uid>/kv330.sock)
  --lane N              send to lane N's socket (1 to 10), the one of the program
                        started with --lane N: $XDG_RUNTIME_DIR/kv330-laneN.sock, else
                        /tmp/kv330-<uid>/kv330-laneN.sock ($KV330_SOCKET still wins);
                        monitor: read lane N's configuration file, kv330-laneN.conf
  --types T1,T2         name the window's buttons after the devices on input 1 and 2,
                        as the program numbers them: 0 Touchpad, 1 Starting Block,
                        2 Start System, 3 Push Button (e.g. --types 0,1)
  -h, --help            show this text
      --version         show the simulator's version

Exit status: 0 when everything was sent (monitor: when interrupted), 1 when nothing
listens (send, script and flood do not wait for the program), the listener belongs to another user, turned this client away or went away
(monitor: the configured source is the socket), 2 on a usage, script or
configuration error.
)";

// Usage problems exit with 2 and connection problems with 1, matching the exit statuses in the
// help text.
int usageError(const std::string &message)
{
    std::cerr << "kv330-sim: " << message << "\nTry 'kv330-sim --help'.\n";
    return 2;
}

int connectionError(const std::string &message)
{
    std::cerr << "kv330-sim: " << message << '\n';
    return 1;
}

// Everything a mode needs, checked before connecting so that a bad argument or script
// is reported as such even when nothing listens.
struct Plan
{
    // Each field is filled only by the mode named beside it; the others keep their defaults.
    std::vector<kv::Report> reports; // send
    kv::Script script; // script
    std::int32_t floodCount = 0; // flood
};

std::optional<std::string> planSend(const std::vector<std::string> &arguments, Plan &plan)
{
    if (arguments.empty())
        return "send needs at least one report, e.g. send 1,0";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // The argument is copied so that an error can still quote it as given; commas become
        // spaces, so "0,1" and "0 1" parse the same.
        std::string text = arguments[i];
        for (char &c : text) {
            if (c == ',')
                c = ' ';
        }
        const kv::ParsedLine parsed = kv::parseReportLine(text);
        // Anything not parsed as a report is rejected. Reports are counted from 1, and the
        // expected form is shown when the parser gives no reason.
        if (parsed.kind != kv::ParsedLine::Kind::Report)
            return "report " + std::to_string(i + 1) + " \"" + arguments[i]
                + "\": " + (parsed.reason.empty() ? "expected \"I1,I2\"" : parsed.reason);
        plan.reports.push_back(parsed.report);
    }
    return std::nullopt;
}

std::optional<std::string> planScript(const std::vector<std::string> &arguments, Plan &plan)
{
    if (arguments.size() != 1)
        return "script needs one file name (or - for standard input)";
    const std::string &name = arguments.front();
    std::variant<kv::Script, kv::ScriptError> parsed;
    if (name == "-") {
        parsed = kv::parseScript(std::cin);
    } else {
        std::ifstream file(name);
        if (!file)
            return "cannot open script " + name;
        parsed = kv::parseScript(file);
    }
    // Errors read as file:line: message, with <stdin> standing for "-".
    if (const auto *error = std::get_if<kv::ScriptError>(&parsed))
        return (name == "-" ? std::string("<stdin>") : name) + ":"
            + std::to_string(error->lineNumber) + ": " + error->message;
    plan.script = std::move(std::get<kv::Script>(parsed));
    return std::nullopt;
}

std::optional<std::string> planFlood(const std::vector<std::string> &arguments, Plan &plan)
{
    // parseInt32 writes straight into the plan. Extra arguments, non-numbers and negative counts
    // are refused, while 0 is accepted and sends nothing.
    if (arguments.size() != 1 || !kv::parseInt32(arguments.front(), plan.floodCount)
        || plan.floodCount < 0)
        return "flood needs one count N (0 or more)";
    return std::nullopt;
}

bool runFlood(kv::ReportClient &client, std::int32_t count)
{
    // One message per report, as fast as the socket takes them.
    for (std::int32_t i = 0; i < count; ++i) {
        // Even indices send input 1 active and odd ones inactive, and input 2 is always 0: for N =
        // 3 the reports are 1 0, 0 0, 1 0.
        if (!client.send({ i % 2 == 0 ? 1 : 0, 0 }))
            return false;
    }
    return true;
}

// "0,1": the devices on input 1 and 2, named as the program names them.
std::optional<std::array<QString, 2>> parseTypes(std::string_view text)
{
    // Only the first comma splits, and the second part is everything after it.
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    std::array<QString, 2> names;
    const std::string_view parts[] = { text.substr(0, comma), text.substr(comma + 1) };
    for (std::size_t i = 0; i < 2; ++i) {
        std::int32_t type = -1;
        // An unparsable number and a number with an empty kind name are both rejected.
        const std::string_view name
            = kv::parseInt32(std::string(parts[i]), type) ? kv::deviceKindName(type) : "";
        if (name.empty())
            return std::nullopt;
        names[i] = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    return names;
}

// The window waits for the program when it is not there yet, and again when it ends, so
// neither starting order nor restarting the program needs a new simulator.
int runInteractive(int argc, char **argv, const std::string &path,
                   const std::array<QString, 2> &names)
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(kv::applicationIcon());
    // One release per held key, before the window decides whether to drop them itself.
    kv::requestDetectableAutoRepeat();
    kv::ReportClient client;
    // The window gets callbacks for connecting, sending (which copies the client's last error out
    // on failure) and checking the link. They capture the client and path by reference, which stay
    // alive until app.exec returns.
    kv::SimWindow window(
        [&client, &path] { return client.connectTo(path); },
        [&client](const kv::Report &report, std::string &error) {
            if (client.send(report))
                return true;
            error = client.lastError();
            return false;
        },
        QString::fromStdString(path), names, nullptr,
        [&client] {
            // The client's check result is copied field by field into the window's own type.
            const kv::ReportClient::Check check = client.check();
            return kv::SimWindow::LinkCheck { check.lost, check.allRead, check.reason };
        });
    window.resize(420, 260);
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    std::string socketPath;
    int lane = kv::NoLane;
    std::optional<std::string> typesText;
    std::string mode;
    std::vector<std::string> arguments;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // After the mode, everything is an argument, so "-1,0" is a report.
        if (!mode.empty() || optionsDone) {
            // After "--" the next word still becomes the mode, and the words after that become its
            // arguments.
            if (mode.empty())
                mode = arg;
            else
                arguments.emplace_back(arg);
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::fputs(HelpText, stdout);
            return 0;
        }
        if (arg == "--version") {
            // The version is joined to the string literal at compile time.
            std::fputs("kv330-sim " KV_PROGRAM_VERSION "\n", stdout);
            return 0;
        }
        if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--socket") {
            if (i + 1 >= argc)
                return usageError("--socket needs a path");
            socketPath = argv[++i];
        } else if (arg.rfind("--socket=", 0) == 0) {
            // 9 is the length of "--socket="; an empty value leaves socketPath empty, so the
            // default location is used.
            socketPath = arg.substr(9);
        } else if (arg == "--lane" || arg.rfind("--lane=", 0) == 0) {
            std::string_view text;
            if (arg == "--lane") {
                if (i + 1 >= argc)
                    return usageError("--lane needs a lane number from 1 to 10");
                text = argv[++i];
            } else {
                // 7 is the length of "--lane=".
                text = arg.substr(7);
            }
            const auto number = kv::parseLane(text);
            if (!number)
                return usageError("bad lane for --lane: " + std::string(text)
                                  + " (a number from 1 to 10)");
            lane = *number;
        } else if (arg == "--types") {
            if (i + 1 >= argc)
                return usageError("--types needs two device numbers, e.g. --types 0,1");
            // The text is kept and parsed only once the mode is known, so using --types with
            // another mode gets its own message.
            typesText = argv[++i];
        } else if (arg.rfind("--types=", 0) == 0) {
            // 8 is the length of "--types=".
            typesText = arg.substr(8);
        } else if (arg.size() > 1 && arg.front() == '-') {
            return usageError("unknown option " + std::string(arg));
        } else {
            // The first plain word is the mode; after it the loop takes every word as an argument.
            mode = arg;
        }
    }
    if (mode.empty())
        mode = "interactive";
    if (mode != "interactive" && mode != "send" && mode != "script" && mode != "flood"
        && mode != "monitor")
        return usageError("unknown mode " + mode);
    if ((mode == "interactive" || mode == "monitor") && !arguments.empty())
        return usageError(mode + " takes no arguments");
    std::array<QString, 2> deviceNames;
    if (typesText) {
        if (mode != "interactive")
            return usageError("--types names the window's buttons; " + mode + " has none");
        const auto names = parseTypes(*typesText);
        if (!names)
            return usageError("--types needs two device numbers from 0 to 3, e.g. --types 0,1; got "
                              + *typesText);
        deviceNames = *names;
    }
    // Monitor is handled before any socket is resolved: --lane there only picks the configuration
    // file, and --socket is refused.
    if (mode == "monitor") {
        if (!socketPath.empty())
            return usageError("monitor reads the configured device, not a socket");
        return kv::runMonitor(std::cout, std::cerr, lane);
    }
    if (!socketPath.empty() && lane != kv::NoLane)
        return usageError("--socket and --lane both name the socket; give one");
    // An explicit --socket comes with no private directory, so the folder check below is skipped
    // for it.
    const kv::SocketLocation location = socketPath.empty() ? kv::defaultSocketLocation(lane)
                                                           : kv::SocketLocation { socketPath, {} };
    socketPath = location.path;
    // The private folder in /tmp is checked as the program checks it: a folder someone else
    // could have put there is not trusted with the reports. A missing one means nothing
    // listens, which connecting says.
    struct stat folder
    { };
    // lstat examines a symbolic link itself rather than its target. When lstat fails, the check is
    // skipped and connecting reports the problem.
    if (!location.privateDirectory.empty()
        && lstat(location.privateDirectory.c_str(), &folder) == 0) {
        if (const auto refusal
            = kv::checkPrivateDirectory(location.privateDirectory, getuid(), false))
            return connectionError(*refusal + "; not sending there");
    }

    // Interactive mode takes no arguments and the window does its own connecting, possibly later,
    // so it branches off before any plan or connection.
    if (mode == "interactive")
        return runInteractive(argc, argv, socketPath, deviceNames);

    Plan plan;
    std::optional<std::string> problem;
    // The mode is already validated here, so exactly one planner runs.
    if (mode == "send")
        problem = planSend(arguments, plan);
    else if (mode == "script")
        problem = planScript(arguments, plan);
    else if (mode == "flood")
        problem = planFlood(arguments, plan);
    if (problem)
        return usageError(*problem);

    kv::ReportClient client;
    if (const auto error = client.connectTo(socketPath))
        return connectionError(*error);

    // Flood with a count of 0 sends nothing and leaves sent true.
    bool sent = true;
    if (mode == "send") {
        for (const kv::Report &report : plan.reports) {
            // The assignment inside the condition records the result, and the first failed send
            // stops the loop; later reports are not sent.
            if (!(sent = client.send(report)))
                break;
        }
    } else if (mode == "script") {
        sent = kv::playScript(plan.script,
                              [&client](const kv::Report &report) { return client.send(report); });
    } else {
        // Flood is the only mode left at this point.
        sent = runFlood(client, plan.floodCount);
    }
    // Sent is not yet read: a client the program turned away hears so only now.
    if (!sent || !client.finish())
        return connectionError(client.lastError());
    return 0;
}
