// The windowing platform chosen before the windows exist, as a table of environments and
// argument lists.
#include "app/platformchoice.h"
#include "tests/common/casename.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table: a test name, the three environment strings in the order the rows give them
// (judging by the rows: a platform the user set, a Wayland display name, a session type), the
// program's arguments and the expected choice.
struct Case
{
    // Used as the row's test name through the name generator passed to the suite.
    const char *name;
    kv::PlatformEnvironment environment;
    // Scanned for "-platform" or "--platform" followed by a plugin name; other options are
    // ignored.
    std::vector<std::string> arguments;
    std::string platform; // QT_QPA_PLATFORM to set; empty: left to the toolkit
};

class Environments : public ::testing::TestWithParam<Case>
{ };

TEST_P(Environments, Chosen)
{
    const Case &c = GetParam();
    // The function returns the value to put in QT_QPA_PLATFORM, or an empty string to leave the
    // variable alone.
    EXPECT_EQ(kv::chooseWindowPlatform(c.environment, c.arguments), c.platform);
}

// A Qt fallback list: xcb first, and wayland if no X connection can be made.
constexpr const char *X = "xcb;wayland";

// Any sign of Wayland, whether the session type or only a display name (even in an "x11" session),
// gives X. A platform the user already set, or a platform option with a name after it, gives "". A
// trailing "-platform" with no name still gives X.
INSTANTIATE_TEST_SUITE_P(
    PlatformChoice, Environments,
    ::testing::Values(
        Case { "X11Session", { "", "", "x11" }, {}, "" },
        Case { "NoSessionType", { "", "", "" }, {}, "" },
        Case { "WaylandSessionType", { "", "", "wayland" }, {}, X },
        Case { "WaylandDisplayOnly", { "", "wayland-0", "" }, {}, X },
        Case { "WaylandDisplayInAnX11Session", { "", "wayland-0", "x11" }, {}, X },
        Case { "GnomeOnWayland", { "", "wayland-0", "wayland" }, {}, X },
        Case { "UserForcesWayland", { "wayland", "wayland-0", "wayland" }, {}, "" },
        Case { "UserChoosesX", { "xcb", "wayland-0", "wayland" }, {}, "" },
        Case { "PlatformOption", { "", "wayland-0", "wayland" }, { "-platform", "wayland" }, "" },
        Case { "PlatformOptionAmongOthers",
               { "", "wayland-0", "wayland" },
               { "--settings-in-config", "-platform", "wayland-egl", "-style", "Fusion" },
               "" },
        Case { "TwoDashes", { "", "wayland-0", "wayland" }, { "--platform", "wayland" }, "" },
        // A style named "platform" is no choice of platform.
        Case { "OtherOptionsOnly",
               { "", "wayland-0", "wayland" },
               { "-style", "Fusion", "--settings-in-config" },
               X },
        Case { "PlatformWithoutName", { "", "wayland-0", "wayland" }, { "-platform" }, X }),
    kv::test::CaseName());

// Every Wayland plugin name counts, including the egl and xcomposite variants; X, headless and
// empty names do not.
TEST(PlatformChoice, NativeWaylandIsEveryWaylandPlugin)
{
    for (const char *name : { "wayland", "wayland-egl", "wayland-xcomposite-glx" })
        EXPECT_TRUE(kv::isNativeWayland(name)) << name;
    for (const char *name : { "xcb", "offscreen", "minimal", "" })
        EXPECT_FALSE(kv::isNativeWayland(name)) << name;
}

} // namespace
