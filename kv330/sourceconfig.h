// The controller library's configuration file: which device carries the two inputs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Environment variable that overrides the configuration file's path.
inline constexpr const char *ConfigEnvironmentVariable = "KV330_CONFIG";

// Files larger than this are refused whole, in bytes.
inline constexpr std::size_t MaxConfigFileSize = 64 * 1024;

enum class SourceKind { Socket, Serial, Input };

struct SourceConfig
{
    SourceKind source = SourceKind::Socket;
    std::string serialDevice;
    bool invertCts = false; // normally-closed contact on CTS: open circuit is "pressed"
    bool invertDsr = false;
    std::string inputDevice;
    int inputKey1 = -1; // evdev key or button code of input 1
    int inputKey2 = -1;
    bool inputGrab = false;
};

struct ConfigResult
{
    SourceConfig config;
    // One sentence per problem, "line N: ..." where a line is at fault. Any problem makes
    // the whole file unusable: the caller then keeps to the socket.
    std::vector<std::string> problems;
};

// Lines "key = value"; blanks around key and value are dropped, a trailing CR too. A '#'
// at the start of a line or after a blank starts a comment. Keys: source
// (socket|serial|input), serial.device, serial.invert (none|cts|dsr|both),
// input.device, input.key1, input.key2 (keyCode()), input.grab (yes|no|true|false|on|
// off|1|0). Words are case-insensitive, keys are not. A key given twice, an unknown key,
// a bad value, or a missing device or key for the chosen source is a problem.
ConfigResult parseSourceConfig(std::string_view text);

// An evdev key code from a decimal or 0x-hexadecimal number (0 to KEY_MAX) or a name of
// the built-in table (KEY_A..KEY_Z, KEY_0..KEY_9, KEY_F1..KEY_F12, BTN_0..BTN_9 and a
// few more common ones), case-insensitive.
std::optional<int> keyCode(std::string_view text);

// override when non-empty; otherwise <configHome>/kv330/kv330.conf when configHome is an
// absolute path; otherwise <home>/.config/kv330/kv330.conf when home is non-empty;
// otherwise empty (no file). Null pointers count as empty. A lane's file is named for it,
// "kv330-lane3.conf", in the same folder, so each lane names its own device; the override
// is taken as it is.
std::string resolveConfigPath(const char *override, const char *configHome, const char *home,
                              int lane = 0);

// The same from this process's environment (KV330_CONFIG, XDG_CONFIG_HOME, HOME, KV330_LANE).
std::string defaultConfigPath();

// The same for the lane given (NoLane: the file without a lane), whatever KV330_LANE says.
std::string defaultConfigPath(int lane);

struct LoadedConfig
{
    bool found = false; // false: no file at path (or no path); config is the default
    ConfigResult result;
};

// Reads and parses the file at path. A missing file is no problem; an unreadable one,
// one that is not a regular file or one larger than MaxConfigFileSize is.
LoadedConfig loadSourceConfig(const std::string &path);

} // namespace kv
