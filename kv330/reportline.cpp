// The report line protocol of the controller socket.
#include "kv330/reportline.h"

#include "base/text.h"

#include <charconv>

namespace kv {

namespace {

// Shared by formatRefusal and parseRefusal, so a refusal line that is written is always recognised
// when read back.
constexpr std::string_view RefusalPrefix = "refused: ";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A line may end in a carriage return as well as blanks.
constexpr std::string_view LineBlanks = " \t\r";

ParsedLine malformed(std::string reason)
{
    ParsedLine parsed;
    parsed.kind = ParsedLine::Kind::Malformed;
    parsed.reason = std::move(reason);
    return parsed;
}

} // namespace

// A single leading '+' is dropped only when a digit-like character follows: "+5" parses as 5,
// while "+", "++5" and "+-5" keep their '+' and fail in from_chars. Out-of-range text such as
// "2147483648" fails too.
bool parseInt32(std::string_view text, std::int32_t &value)
{
    // from_chars rejects '+', which people type, so accept it here.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    std::int32_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc {} || end != text.data() + text.size())
        return false;
    // value is written only on success, so a caller's value survives a failed parse.
    value = parsed;
    return true;
}

ParsedLine parseReportLine(std::string_view line)
{
    // The length is checked before trimming, so surrounding blanks and a carriage return count
    // toward the limit.
    if (line.size() > MaxLineLength)
        return malformed("line longer than " + std::to_string(MaxLineLength) + " bytes");
    const std::string_view text = trimmed(line, LineBlanks);
    // A default ParsedLine has Kind::Nothing, which is what blank and comment lines return.
    if (text.empty() || text.front() == '#')
        return {};

    // text was trimmed, so it starts with a non-blank and first is never empty. For "3 \t-1",
    // first is "3" and second is "-1"; "3 1 2" leaves a blank inside second and is malformed.
    std::size_t split = 0;
    while (split < text.size() && !isBlank(text[split]))
        ++split;
    if (split == text.size())
        return malformed("expected two numbers \"<input1> <input2>\"");
    const std::string_view first = text.substr(0, split);
    const std::string_view second = trimmed(text.substr(split), LineBlanks);
    for (const char c : second) {
        if (isBlank(c))
            return malformed("expected two numbers \"<input1> <input2>\"");
    }

    ParsedLine parsed;
    parsed.kind = ParsedLine::Kind::Report;
    if (!parseInt32(first, parsed.report.input1))
        return malformed("input 1 state is not a 32-bit integer");
    if (!parseInt32(second, parsed.report.input2))
        return malformed("input 2 state is not a 32-bit integer");
    return parsed;
}

ParsedLine parseReportMessage(std::string_view message)
{
    // Only one newline is removed, so "1 0\n\n" still holds a '\n' and is rejected.
    if (!message.empty() && message.back() == '\n')
        message.remove_suffix(1);
    // The stamp is the message's: lines sent together would share one.
    if (message.find('\n') != std::string_view::npos)
        return malformed("more than one line in one message");
    return parseReportLine(message);
}

std::string formatRefusal(std::string_view reason)
{
    return std::string(RefusalPrefix) + std::string(reason) + '\n';
}

std::optional<std::string> parseRefusal(std::string_view message)
{
    if (!message.starts_with(RefusalPrefix))
        return std::nullopt;
    message.remove_prefix(RefusalPrefix.size());
    if (!message.empty() && message.back() == '\n')
        message.remove_suffix(1);
    return std::string(message);
}

std::string formatReportLine(const Report &report)
{
    // std::to_string writes a '-' only for negatives and never a '+', so parseReportLine reads the
    // result back unchanged.
    return std::to_string(report.input1) + ' ' + std::to_string(report.input2) + '\n';
}

} // namespace kv
