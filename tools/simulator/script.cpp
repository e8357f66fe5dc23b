// Timed report scripts.
#include "tools/simulator/script.h"

#include <charconv>
#include <thread>

namespace kv {

// Parsing stops at the first bad line and returns that line's number with the message. Input with
// only blank or comment lines yields an empty Script.
std::variant<Script, ScriptError> parseScript(std::istream &in)
{
    Script script;
    std::string line;
    int lineNumber = 0;
    // Starts at zero, so the first step may be at any non-negative time. Equal times on successive
    // lines pass; only a smaller one is refused.
    std::int64_t previous = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        std::string_view text = line;
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        // "\r" catches a blank line ending in CRLF.
        if (text.empty() || text.front() == '#' || text == "\r")
            continue;
        std::size_t end = 0;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t')
            ++end;
        const std::string_view timeText = text.substr(0, end);
        std::int64_t atMs = 0;
        const auto [stop, error]
            = std::from_chars(timeText.data(), timeText.data() + timeText.size(), atMs);
        // The whole first word must be digits: "12ms" leaves stop short, "-5" fails atMs < 0, and
        // too large a value gives an error.
        if (error != std::errc {} || stop != timeText.data() + timeText.size() || atMs < 0)
            return ScriptError { lineNumber,
                                 "time \"" + std::string(timeText)
                                     + "\" is not a whole number of milliseconds" };
        if (atMs < previous)
            return ScriptError { lineNumber,
                                 "time " + std::to_string(atMs) + " ms is before the previous "
                                     + std::to_string(previous) + " ms" };
        // Nothing means no report was found; the other non-Report kinds carry their own reason.
        const ParsedLine parsed = parseReportLine(text.substr(end));
        if (parsed.kind != ParsedLine::Kind::Report)
            return ScriptError { lineNumber,
                                 parsed.kind == ParsedLine::Kind::Nothing
                                     ? "expected \"<milliseconds> <input1> <input2>\""
                                     : parsed.reason };
        previous = atMs;
        script.push_back({ atMs, parsed.report, lineNumber });
    }
    return script;
}

bool playScript(const Script &script, const std::function<bool(const Report &)> &send)
{
    const auto start = std::chrono::steady_clock::now();
    for (const ScriptStep &step : script) {
        // Steps at 1000 and 1500 ms: if the first send takes 200 ms, the second sleeps only 300
        // ms. A deadline already past does not wait.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(step.atMs));
        if (!send(step.report))
            return false;
    }
    return true;
}

} // namespace kv
