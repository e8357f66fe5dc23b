// Reading the program's command line.
#include "app/commandline.h"

#include "app/settingsfolder.h"

#include "base/lane.h"

#include "storage/measurementid.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kv {

namespace {

// Every refusal message begins with this name and a colon, as in "<name>: unknown option -x".
constexpr std::string_view ProgramName = "kv330-vivido-vizid";

// The toolkit's options: those that take a value, and those that do not.
constexpr std::array<std::string_view, 15> ToolkitOptionsWithValue {
    "-platform",     "-platformpluginpath", "-platformtheme", "-plugin",     "-qwindowgeometry",
    "-qwindowtitle", "-qwindowicon",        "-style",         "-stylesheet", "-session",
    "-display",      "-geometry",           "-name",          "-title",      "-visual"
};
// Options that take no value, so only the option itself is skipped; options in the list above also
// make the parser skip the argument after them.
constexpr std::array<std::string_view, 5> ToolkitFlags { "-reverse", "-widgetcount", "-nograb",
                                                         "-dograb", "-sync" };

// A linear search, usable with either array because both hold string_view.
bool contains(const auto &list, std::string_view name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Builds a Refuse command with every other field at its default, so a caller never sees paths or
// days gathered before the refusal.
CommandLine refuse(std::string error, bool showUsage)
{
    CommandLine command;
    command.action = CommandLine::Action::Refuse;
    command.error = std::string(ProgramName) + ": " + std::move(error);
    command.showUsage = showUsage;
    return command;
}

} // namespace

std::string usageText()
{
    return "Usage: kv330-vivido-vizid [--help] [--version]\n"
           "       kv330-vivido-vizid --export-csv FILE [--from YYYY-MM-DD] [--to YYYY-MM-DD]\n"
           "       kv330-vivido-vizid --export-pdf FILE [--from YYYY-MM-DD] [--to YYYY-MM-DD]\n"
           "       kv330-vivido-vizid --export-lenex FILE --start-list FILE [--from YYYY-MM-DD]\n"
           "                          [--to YYYY-MM-DD]\n"
           "       kv330-vivido-vizid [--lane N] [--start-list FILE]\n";
}

std::string helpText()
{
    return usageText()
        + "\n"
          "Times swimming starts and relay takeovers with the KV330 controller.\n"
          "Without options the program opens its windows.\n"
          "\n"
          "  -h, --help             print this text and end\n"
          "      --version          print the program's version and end\n"
          "      --export-csv FILE  write the journal's measurements as CSV, no window\n"
          "      --export-pdf FILE  write them as a PDF heat report, no window\n"
          "      --export-lenex FILE\n"
          "                         write the meet's results as Lenex (.lef, or .lxf packed),\n"
          "                         no window; needs --start-list\n"
          "      --start-list FILE  the meet's start list (.lef or .lxf); with the windows,\n"
          "                         the Meet window opens with it\n"
          "      --lane N           run as lane N (1 to 10) of several on this computer: its own\n"
          "                         controller socket and configuration, settings, window\n"
          "                         places and journal files, titles \"Lane N — ...\"\n"
          "      --from DAY         the first journal day to export (YYYY-MM-DD)\n"
          "      --to DAY           the last journal day to export (YYYY-MM-DD)\n"
          "\n"
          "The exports read the journal only: they never touch the settings file or the\n"
          "controller socket. The toolkit's options, such as -platform NAME, are accepted.\n";
}

std::string versionText() { return std::string(ProgramName) + " " KV_PROGRAM_VERSION "\n"; }

// Makes one pass that gathers options and their values, and checks how they combine only after the
// loop, so the order of options does not matter. A refusal inside the loop comes before any
// combination check, so "--help --bogus" is refused rather than answered with help.
CommandLine parseCommandLine(const std::vector<std::string> &arguments)
{
    CommandLine command;
    bool help = false;
    bool version = false;
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> lane;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // A copy, so that cutting it at '=' leaves the argument itself whole for the "unknown
        // option" message.
        std::string name = arguments[i];
        std::optional<std::string> value;
        // Only long options are split at '='. A toolkit option such as "-style=x" stays whole and
        // is matched by the toolkit branch further down.
        if (name.starts_with("--")) {
            if (const std::size_t equals = name.find('='); equals != std::string::npos) {
                value = name.substr(equals + 1);
                name.resize(equals);
            }
        }
        // Uses the value after '=' if there is one, else consumes the next argument by advancing
        // i, so the loop does not read that argument again. "--lane 3" consumes "3" and "--lane=3"
        // consumes nothing. A value-taking option given as the last argument gets nullopt and is
        // refused.
        const auto takeValue = [&]() -> std::optional<std::string> {
            if (value)
                return value;
            if (i + 1 < arguments.size())
                return arguments[++i];
            return std::nullopt;
        };
        // With "--help=x" the name matches but a value is present, so it falls through to the
        // unknown-option refusal.
        if ((name == "--help" || name == "-h") && !value) {
            help = true;
        } else if (name == "--version" && !value) {
            version = true;
        } else if (name == "--export-csv" || name == "--export-pdf" || name == "--export-lenex"
                   || name == "--start-list" || name == "--from" || name == "--to"
                   || name == "--lane") {
            const auto given = takeValue();
            // An empty value, as in "--lane=", is refused like a missing one.
            if (!given || given->empty())
                return refuse(name + " needs a value", true);
            // If an option is repeated, its last value wins.
            if (name == "--export-csv")
                command.csvPath = *given;
            else if (name == "--export-pdf")
                command.pdfPath = *given;
            else if (name == "--export-lenex")
                command.lenexPath = *given;
            else if (name == "--start-list")
                command.startListPath = *given;
            else if (name == "--lane")
                lane = *given;
            else if (name == "--from")
                from = *given;
            else
                to = *given;
        } else if (name == SettingsInConfigOption && !value) {
            // The desktop entry's option takes no value; in the "--name=value" form it is refused
            // as unknown.
            command.settingsInConfig = true;
        } else if (contains(ToolkitOptionsWithValue, name)) {
            // If this option is the last argument, i moves past the end and the loop simply stops.
            ++i; // its value is the toolkit's too
        } else if (contains(ToolkitFlags, name)
                   || (name.find('=') != std::string::npos
                       && contains(ToolkitOptionsWithValue, name.substr(0, name.find('='))))) {
            // The toolkit's.
        } else {
            // Quotes the whole argument as given, including any "=value".
            return refuse("unknown option " + arguments[i], true);
        }
    }
    // Help wins over version, and both win over every check below. For example, "--help --lane 99"
    // prints help, because the lane is only checked after this point.
    if (help) {
        command.action = CommandLine::Action::Help;
        return command;
    }
    if (version) {
        command.action = CommandLine::Action::Version;
        return command;
    }
    const bool exporting
        = !command.csvPath.empty() || !command.pdfPath.empty() || !command.lenexPath.empty();
    // Days are only kept for exports; without one they are refused rather than silently ignored.
    if ((from || to) && !exporting)
        return refuse("--from and --to go with --export-csv, --export-pdf or --export-lenex", true);
    if (!command.lenexPath.empty() && command.startListPath.empty())
        return refuse("--export-lenex needs --start-list: the results are of the start list's meet",
                      true);
    // The parse result is stored in firstDay, and an empty result means the text was not a valid
    // YYYY-MM-DD date.
    if (from && !(command.firstDay = parseIsoDate(*from)))
        return refuse("bad date for --from: " + *from + " (YYYY-MM-DD)", false);
    if (to && !(command.lastDay = parseIsoDate(*to)))
        return refuse("bad date for --to: " + *to + " (YYYY-MM-DD)", false);
    // Compares day numbers, so equal days are allowed and give an export of a single day.
    if (command.firstDay && command.lastDay && *command.firstDay > *command.lastDay)
        return refuse("--from " + *from + " is after --to " + *to, false);
    if (lane) {
        if (exporting)
            return refuse("--lane goes with the windows: the exports read every lane's journal",
                          true);
        const auto number = parseLane(*lane);
        if (!number)
            return refuse("bad lane for --lane: " + *lane + " (a number from 1 to 10)", false);
        command.lane = *number;
    }
    // Without an export the action stays Run, and any startListPath is kept for the windows.
    if (exporting)
        command.action = CommandLine::Action::Export;
    return command;
}

} // namespace kv
