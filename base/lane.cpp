// The names of a lane's files.
#include "base/lane.h"

#include <cstdlib>

namespace kv {

std::optional<int> parseLane(std::string_view text)
{
    // A leading zero or more than two characters fails at once, so "0", "03" and "100" are
    // refused, and two digits cannot overflow int.
    if (text.empty() || text.size() > 2 || text.front() == '0')
        return std::nullopt;
    int lane = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        lane = lane * 10 + (c - '0');
    }
    // Two digits alone still allow 11 to 99, which fall outside FirstLane to LastLane.
    if (lane < FirstLane || lane > LastLane)
        return std::nullopt;
    return lane;
}

int laneFromEnvironment()
{
    const char *value = std::getenv(LaneEnvironmentVariable);
    // An unset variable and an unparsable value both give NoLane.
    return value ? parseLane(value).value_or(NoLane) : NoLane;
}

std::string laneSuffix(int lane)
{
    return lane == NoLane ? std::string() : "-lane" + std::to_string(lane);
}

std::string laneFileName(std::string_view stem, std::string_view extension, int lane)
{
    std::string name(stem);
    name += laneSuffix(lane);
    name += extension;
    return name;
}

} // namespace kv
