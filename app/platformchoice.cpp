// The windowing platform the windows ask for.
#include "app/platformchoice.h"

#include <algorithm>
#include <cstdlib>

namespace kv {

namespace {

// An unset variable and an empty one both give an empty string, so chooseWindowPlatform treats
// them alike.
std::string variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The toolkit reads "-platform NAME", also written with two dashes.
bool namesPlatform(const std::vector<std::string> &arguments)
{
    // The loop stops one short of the end, so a trailing -platform with no NAME after it does not
    // count.
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "-platform" || arguments[i] == "--platform")
            return true;
    }
    return false;
}

} // namespace

PlatformEnvironment platformEnvironment()
{
    return { variable("QT_QPA_PLATFORM"), variable("WAYLAND_DISPLAY"),
             variable("XDG_SESSION_TYPE") };
}

std::string chooseWindowPlatform(const PlatformEnvironment &environment,
                                 const std::vector<std::string> &arguments)
{
    // An explicit choice in the environment or on the command line wins, and empty leaves it to
    // the toolkit.
    if (!environment.qtQpaPlatform.empty() || namesPlatform(arguments))
        return {};
    const bool wayland
        = !environment.waylandDisplay.empty() || environment.sessionType == "wayland";
    // In the semicolon list the toolkit tries xcb first and falls back to wayland.
    return wayland ? std::string("xcb;wayland") : std::string();
}

// This is a prefix match, so "wayland-egl" counts and "xcb" does not.
bool isNativeWayland(std::string_view platformName) { return platformName.starts_with("wayland"); }

} // namespace kv
