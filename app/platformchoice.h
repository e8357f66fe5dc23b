// Which windowing platform the windows ask the toolkit for, decided before the application
// object exists: on a Wayland session, X (XWayland), where a window can place itself and
// stay on top, unless the user chose otherwise.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The environment the choice depends on; an unset variable is empty.
struct PlatformEnvironment
{
    std::string qtQpaPlatform; // QT_QPA_PLATFORM: the user's choice of platform
    std::string waylandDisplay; // WAYLAND_DISPLAY
    std::string sessionType; // XDG_SESSION_TYPE
};

// The environment of this process.
PlatformEnvironment platformEnvironment();

// The value for QT_QPA_PLATFORM, or empty to leave the choice to the toolkit. On a Wayland
// session (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE "wayland") it is "xcb;wayland": X first,
// native Wayland where no X server runs beside it. Empty when the user set QT_QPA_PLATFORM,
// when `arguments` (without the program's name) hold the toolkit's -platform NAME, and
// outside a Wayland session.
std::string chooseWindowPlatform(const PlatformEnvironment &environment,
                                 const std::vector<std::string> &arguments);

// Whether the toolkit runs on native Wayland ("wayland", "wayland-egl", ...): the readout
// can then neither stay on top nor be placed.
bool isNativeWayland(std::string_view platformName);

} // namespace kv
