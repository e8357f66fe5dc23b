// The controller library's configuration file.
#include "kv330/sourceconfig.h"

#include "base/errortext.h"
#include "base/lane.h"
#include "base/readfile.h"
#include "base/text.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace kv {

namespace {

std::string lowered(std::string_view text)
{
    std::string result(text);
    // Only ASCII letters change, whatever the locale, so keywords compare the same everywhere.
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return result;
}

std::string uppered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    return result;
}

// Drops a comment: '#' at the start or after a blank, so a '#' inside a path survives.
std::string_view withoutComment(std::string_view line)
{
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Example: "serial.device = /dev/ttyS#0 # desk" keeps "/dev/ttyS#0", since only the second
        // '#' follows a blank.
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
            return line.substr(0, i);
    }
    return line;
}

std::optional<bool> parseYesNo(std::string_view text)
{
    // Case is ignored: "Yes", "ON" and "1" all give true; any other word gives empty, which the
    // caller reports as a bad value.
    const std::string word = lowered(text);
    if (word == "yes" || word == "true" || word == "on" || word == "1")
        return true;
    if (word == "no" || word == "false" || word == "off" || word == "0")
        return false;
    return std::nullopt;
}

// One spelling in the table, matched against the upper-cased name.
struct NamedCode
{
    std::string_view name;
    int code;
};

// Letters, digits and function keys are built from their ranges in keyCode().
constexpr std::array NamedCodes {
    NamedCode { "KEY_ESC", KEY_ESC },
    NamedCode { "KEY_TAB", KEY_TAB },
    NamedCode { "KEY_ENTER", KEY_ENTER },
    NamedCode { "KEY_SPACE", KEY_SPACE },
    NamedCode { "KEY_BACKSPACE", KEY_BACKSPACE },
    NamedCode { "KEY_LEFTCTRL", KEY_LEFTCTRL },
    NamedCode { "KEY_RIGHTCTRL", KEY_RIGHTCTRL },
    NamedCode { "KEY_LEFTSHIFT", KEY_LEFTSHIFT },
    NamedCode { "KEY_RIGHTSHIFT", KEY_RIGHTSHIFT },
    NamedCode { "KEY_LEFTALT", KEY_LEFTALT },
    NamedCode { "KEY_RIGHTALT", KEY_RIGHTALT },
    NamedCode { "KEY_UP", KEY_UP },
    NamedCode { "KEY_DOWN", KEY_DOWN },
    NamedCode { "KEY_LEFT", KEY_LEFT },
    NamedCode { "KEY_RIGHT", KEY_RIGHT },
    NamedCode { "KEY_PAGEUP", KEY_PAGEUP },
    NamedCode { "KEY_PAGEDOWN", KEY_PAGEDOWN },
    NamedCode { "KEY_HOME", KEY_HOME },
    NamedCode { "KEY_END", KEY_END },
    NamedCode { "KEY_INSERT", KEY_INSERT },
    NamedCode { "KEY_DELETE", KEY_DELETE },
    NamedCode { "KEY_F13", KEY_F13 },
    NamedCode { "KEY_F14", KEY_F14 },
    NamedCode { "KEY_F15", KEY_F15 },
    NamedCode { "KEY_F16", KEY_F16 },
    NamedCode { "KEY_F17", KEY_F17 },
    NamedCode { "KEY_F18", KEY_F18 },
    NamedCode { "KEY_F19", KEY_F19 },
    NamedCode { "KEY_F20", KEY_F20 },
    NamedCode { "KEY_F21", KEY_F21 },
    NamedCode { "KEY_F22", KEY_F22 },
    NamedCode { "KEY_F23", KEY_F23 },
    NamedCode { "KEY_F24", KEY_F24 },
    NamedCode { "KEY_KP0", KEY_KP0 },
    NamedCode { "KEY_KP1", KEY_KP1 },
    NamedCode { "KEY_KP2", KEY_KP2 },
    NamedCode { "KEY_KPENTER", KEY_KPENTER },
    NamedCode { "KEY_PLAYPAUSE", KEY_PLAYPAUSE },
    NamedCode { "KEY_VOLUMEUP", KEY_VOLUMEUP },
    NamedCode { "KEY_VOLUMEDOWN", KEY_VOLUMEDOWN },
    NamedCode { "BTN_LEFT", BTN_LEFT },
    NamedCode { "BTN_RIGHT", BTN_RIGHT },
    NamedCode { "BTN_MIDDLE", BTN_MIDDLE },
    NamedCode { "BTN_SIDE", BTN_SIDE },
    NamedCode { "BTN_EXTRA", BTN_EXTRA },
    NamedCode { "BTN_TRIGGER", BTN_TRIGGER },
    NamedCode { "BTN_THUMB", BTN_THUMB },
    NamedCode { "BTN_THUMB2", BTN_THUMB2 },
    NamedCode { "BTN_TOP", BTN_TOP },
    NamedCode { "BTN_TOP2", BTN_TOP2 },
    NamedCode { "BTN_PINKIE", BTN_PINKIE },
    NamedCode { "BTN_BASE", BTN_BASE },
    NamedCode { "BTN_SOUTH", BTN_SOUTH },
    NamedCode { "BTN_EAST", BTN_EAST },
    NamedCode { "BTN_NORTH", BTN_NORTH },
    NamedCode { "BTN_WEST", BTN_WEST },
    NamedCode { "BTN_A", BTN_A },
    NamedCode { "BTN_B", BTN_B },
    NamedCode { "BTN_X", BTN_X },
    NamedCode { "BTN_Y", BTN_Y },
    NamedCode { "BTN_START", BTN_START },
    NamedCode { "BTN_SELECT", BTN_SELECT },
};

// The evdev codes of the letters follow the keyboard's rows, not the alphabet.
constexpr std::array<int, 26> LetterCodes { KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G,
                                            KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M, KEY_N,
                                            KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U,
                                            KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z };
// KEY_0 comes after KEY_9 in evdev numbering, so digits need a table rather than arithmetic.
constexpr std::array<int, 10> DigitCodes { KEY_0, KEY_1, KEY_2, KEY_3, KEY_4,
                                           KEY_5, KEY_6, KEY_7, KEY_8, KEY_9 };
// KEY_F11 and KEY_F12 do not follow KEY_F10 in evdev numbering, hence a table.
constexpr std::array<int, 12> FunctionCodes { KEY_F1, KEY_F2, KEY_F3, KEY_F4,  KEY_F5,  KEY_F6,
                                              KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11, KEY_F12 };

std::optional<int> parseNumber(std::string_view text)
{
    int base = 10;
    // The "0x" prefix needs at least one digit after it; "0x" alone stays decimal and fails on the
    // 'x'. Example: "0x1e" and "30" both give 30.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    // Codes above KEY_MAX are refused; a negative value can parse here, but keyCode passes only
    // text starting with a digit, and this check refuses it too.
    if (value < 0 || value > KEY_MAX)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<int> keyCode(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // A leading digit means a number, so no name may start with one.
    if (text[0] >= '0' && text[0] <= '9')
        return parseNumber(text);
    const std::string name = uppered(text);
    // The table is searched first, so KEY_F13 to KEY_F24 and the other listed names are settled
    // before the patterns below.
    for (const NamedCode &named : NamedCodes) {
        if (named.name == name)
            return named.code;
    }
    // Exactly one letter or digit after "KEY_": "key_q" becomes "KEY_Q" and gives LetterCodes[16].
    if (name.size() == 5 && name.starts_with("KEY_")) {
        const char c = name[4];
        if (c >= 'A' && c <= 'Z')
            return LetterCodes[static_cast<std::size_t>(c - 'A')];
        if (c >= '0' && c <= '9')
            return DigitCodes[static_cast<std::size_t>(c - '0')];
    }
    // BTN_0 to BTN_9 are consecutive evdev codes, so "BTN_3" gives BTN_0 + 3.
    if (name.size() == 5 && name.starts_with("BTN_") && name[4] >= '0' && name[4] <= '9')
        return BTN_0 + (name[4] - '0');
    // "KEY_F" itself was taken as the letter F above, so at least one digit follows here; the
    // leading-zero test refuses "KEY_F01", and 13 and up were matched in the table or are refused.
    if (name.starts_with("KEY_F") && name.size() <= 7) {
        int number = 0;
        const std::string_view digits = std::string_view(name).substr(5);
        const auto [end, error]
            = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error == std::errc() && end == digits.data() + digits.size() && digits[0] != '0'
            && number >= 1 && number <= 12)
            return FunctionCodes[static_cast<std::size_t>(number - 1)];
    }
    return std::nullopt;
}

ConfigResult parseSourceConfig(std::string_view text)
{
    ConfigResult result;
    SourceConfig &config = result.config;
    std::set<std::string, std::less<>> seen;
    // Problems are collected rather than stopping at the first, so one pass reports every bad
    // line.
    auto problem = [&](int line, const std::string &what) {
        result.problems.push_back("line " + std::to_string(line) + ": " + what);
    };

    // Every line is counted, blank and comment lines too, so the numbers in problems match an
    // editor's.
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // A last line without a newline is taken whole; a text ending in a newline yields no extra
        // empty line.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        // A carriage return from CRLF line endings is dropped before the comment and blanks are
        // removed.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = trimmed(withoutComment(line));
        if (line.empty())
            continue;
        if (line.find('\0') != std::string_view::npos) {
            problem(lineNumber, "contains a zero byte");
            continue;
        }
        // The first '=' splits, so a value may itself contain '='.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            problem(lineNumber, "expected \"key = value\", got \"" + std::string(line) + '"');
            continue;
        }
        const std::string key(trimmed(line.substr(0, equals)));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (key.empty()) {
            problem(lineNumber, "missing key before '='");
            continue;
        }
        const bool known = key == "source" || key == "serial.device" || key == "serial.invert"
            || key == "input.device" || key == "input.key1" || key == "input.key2"
            || key == "input.grab";
        if (!known) {
            problem(lineNumber, "unknown key \"" + key + '"');
            continue;
        }
        // The key is marked seen before its value is checked, so a second line for it is refused
        // even when the first had no value or a bad one.
        if (!seen.insert(key).second) {
            problem(lineNumber, "\"" + key + "\" is given more than once");
            continue;
        }
        if (value.empty()) {
            problem(lineNumber, "\"" + key + "\" has no value");
            continue;
        }
        auto badValue = [&](const std::string &expected) {
            problem(lineNumber,
                    "bad value \"" + std::string(value) + "\" for " + key + " (expected " + expected
                        + ')');
        };
        // Keyword values are compared lower-cased, while the device paths below are stored as
        // written.
        const std::string word = lowered(value);
        if (key == "source") {
            if (word == "socket")
                config.source = SourceKind::Socket;
            else if (word == "serial")
                config.source = SourceKind::Serial;
            else if (word == "input")
                config.source = SourceKind::Input;
            else
                badValue("socket, serial or input");
        } else if (key == "serial.device") {
            config.serialDevice = value;
        } else if (key == "serial.invert") {
            // Example: "CTS" gives invertCts true and invertDsr false; "none" clears both.
            if (word == "none" || word == "cts" || word == "dsr" || word == "both") {
                config.invertCts = word == "cts" || word == "both";
                config.invertDsr = word == "dsr" || word == "both";
            } else {
                badValue("none, cts, dsr or both");
            }
        } else if (key == "input.device") {
            config.inputDevice = value;
        } else if (key == "input.key1" || key == "input.key2") {
            // Names and numbers both go through keyCode, so a bare "F1" without its prefix is
            // refused.
            const std::optional<int> code = keyCode(value);
            if (!code)
                badValue("a key name such as KEY_F1 or BTN_0, or a code from 0 to "
                         + std::to_string(KEY_MAX));
            else
                (key == "input.key1" ? config.inputKey1 : config.inputKey2) = *code;
        } else if (key == "input.grab") {
            if (const std::optional<bool> grab = parseYesNo(value))
                config.inputGrab = *grab;
            else
                badValue("yes or no");
        }
    }

    // Settings of the source not chosen may stay in the file, so switching is one line.
    if (config.source == SourceKind::Serial && config.serialDevice.empty())
        result.problems.push_back("source = serial needs serial.device");
    if (config.source == SourceKind::Input) {
        if (config.inputDevice.empty())
            result.problems.push_back("source = input needs input.device");
        // A key given with a bad value already has a problem on its own line; seen keeps it from
        // being reported again as missing.
        if (config.inputKey1 < 0 && !seen.contains("input.key1"))
            result.problems.push_back("source = input needs input.key1");
        if (config.inputKey2 < 0 && !seen.contains("input.key2"))
            result.problems.push_back("source = input needs input.key2");
        // Compared only when key1 holds a code, so two missing keys are not also called the same
        // key.
        if (config.inputKey1 >= 0 && config.inputKey1 == config.inputKey2)
            result.problems.push_back("input.key1 and input.key2 are the same key");
    }
    return result;
}

std::string resolveConfigPath(const char *override, const char *configHome, const char *home,
                              int lane)
{
    if (override && *override)
        return override;
    const std::string name = laneFileName("kv330", ".conf", lane);
    // Relative values are invalid for this variable and must be ignored.
    if (configHome && configHome[0] == '/') {
        // Example: "/home/u/.cfg" gives "/home/u/.cfg/kv330/" followed by the lane's file name.
        std::string path = configHome;
        if (path.back() != '/')
            path += '/';
        return path + "kv330/" + name;
    }
    // HOME is used when XDG_CONFIG_HOME is unset, empty or relative.
    if (home && *home) {
        std::string path = home;
        if (path.back() != '/')
            path += '/';
        return path + ".config/kv330/" + name;
    }
    // No usable directory: the empty path makes loadSourceConfig report nothing found.
    return {};
}

std::string defaultConfigPath() { return defaultConfigPath(laneFromEnvironment()); }

std::string defaultConfigPath(int lane)
{
    return resolveConfigPath(std::getenv(ConfigEnvironmentVariable), std::getenv("XDG_CONFIG_HOME"),
                             std::getenv("HOME"), lane);
}

LoadedConfig loadSourceConfig(const std::string &path)
{
    LoadedConfig loaded;
    // No path means no file: found stays false and the result is left as default-built.
    if (path.empty())
        return loaded;
    // Returns a copy marked found, with default settings and this one problem, so a file that
    // cannot be read is never taken for an absent one.
    auto fail = [&](const std::string &why) {
        loaded.found = true;
        loaded.result = ConfigResult {};
        loaded.result.problems.push_back(path + ": " + why);
        return loaded;
    };
    // Never blocks: a FIFO or device named by mistake must not hang the program's start.
    std::string text;
    const FileRead read = readWholeFile(path, text, { .limit = MaxConfigFileSize });
    if (!read.ok()) {
        // An absent file is no error: the defaults apply as if no path were given.
        if (read.missing())
            return loaded;
        if (read.error == EFBIG)
            return fail("larger than " + std::to_string(MaxConfigFileSize) + " bytes");
        switch (read.step) {
        case FileRead::Step::Open:
            return fail(errorText("cannot open", read.error));
        case FileRead::Step::Examine:
            // These two errors at the examine step are told as the path not being a regular file;
            // any other error keeps its own text.
            if (read.error == EISDIR || read.error == EINVAL)
                return fail("not a regular file");
            return fail(errorText("cannot examine", read.error));
        case FileRead::Step::Read:
            return fail(errorText("cannot read", read.error));
        }
    }
    loaded.found = true;
    loaded.result = parseSourceConfig(text);
    for (std::string &problem : loaded.result.problems)
        problem = path + ": " + problem;
    return loaded;
}

} // namespace kv
