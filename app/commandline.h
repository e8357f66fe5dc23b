// The program's command line: help, version, the headless exports, and the toolkit's own
// options passed on to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv {

struct CommandLine
{
    enum class Action {
        Run, // the windows, with the toolkit's options left in place
        Help, // print helpText() to standard output, status 0
        Version, // print versionText() to standard output, status 0
        Export, // write csvPath, pdfPath and/or lenexPath without a window
        Refuse, // print `error` (and usageText() when `showUsage`) to standard error, status 2
    };
    Action action = Action::Run;
    std::string csvPath;
    std::string pdfPath;
    std::string lenexPath; // results for the meet's program, from the start list's meet
    std::string startListPath; // --start-list: the meet's start list (.lef or .lxf)
    std::optional<std::int32_t> firstDay; // --from, days since 1970-01-01
    std::optional<std::int32_t> lastDay; // --to
    std::string error; // one line, without its line break
    bool showUsage = false;
    bool settingsInConfig = false; // --settings-in-config: the desktop entry's
    int lane = 0; // --lane N (1 to 10): this process is that lane's; 0 without --lane
};

// `arguments` without the program's name. Options: --help (-h), --version, --export-csv
// FILE, --export-pdf FILE, --export-lenex FILE (with --start-list), --start-list FILE,
// --from YYYY-MM-DD, --to YYYY-MM-DD, --lane N (also as --option=value); the
// desktop entry's --settings-in-config and the toolkit's own options such as -platform NAME
// or -style NAME are left in place for the windows. Anything else is refused.
CommandLine parseCommandLine(const std::vector<std::string> &arguments);

std::string helpText();
std::string usageText();
std::string versionText();

} // namespace kv
