// Timed report scripts: "<milliseconds from start> <input1> <input2>" per line.
#pragma once

#include "kv330/reportline.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <variant>
#include <vector>

namespace kv {

struct ScriptStep
{
    std::int64_t atMs = 0; // milliseconds after the start of the replay
    Report report;
    int lineNumber = 0; // 1-based, in the script text
};

struct ScriptError
{
    int lineNumber = 0; // 1-based
    std::string message;
};

using Script = std::vector<ScriptStep>;

// Blank lines and lines starting with '#' are skipped. Times are whole milliseconds,
// not negative and never decreasing; the report part follows the socket protocol.
std::variant<Script, ScriptError> parseScript(std::istream &in);

// Sends every step at its time, measured on the monotonic clock from the moment of the
// call. Each step waits for its absolute deadline, so late wake-ups do not add up.
// send returns false to stop; the result is false then.
bool playScript(const Script &script, const std::function<bool(const Report &)> &send);

} // namespace kv
