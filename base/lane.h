// A lane of the pool: with --lane N, one process per lane runs on one computer, each with its
// own socket, configuration, settings, Next labels and journal files. Every such name is made
// here from the lane, so the program, the controller library and the simulator agree on them.
// Lane 0 is a program started without --lane: it keeps the names it has always had.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv {

inline constexpr int NoLane = 0;
inline constexpr int FirstLane = 1;
inline constexpr int LastLane = 10;

// The lane the program hands to the controller library, which it loads with itself: the
// program sets it from --lane, or removes it, before the library starts.
inline constexpr const char *LaneEnvironmentVariable = "KV330_LANE";

// A lane number 1 to 10 written in plain decimal digits ("3", not "03" or "+3"), or nothing.
std::optional<int> parseLane(std::string_view text);

// The lane of KV330_LANE, or NoLane when it is unset or not a lane.
int laneFromEnvironment();

// "-lane3" for lane 3, empty for NoLane.
std::string laneSuffix(int lane);

// stem + laneSuffix(lane) + extension: ("KV330Settings", ".ini", 3) gives
// "KV330Settings-lane3.ini", and with NoLane "KV330Settings.ini".
std::string laneFileName(std::string_view stem, std::string_view extension, int lane);

} // namespace kv
