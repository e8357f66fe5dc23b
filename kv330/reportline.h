// The report line protocol of the controller socket: parsing and formatting one line, and
// one message of the socket, which carries one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// A line is "<input1> <input2>": two 32-bit signed decimal integers separated by blanks
// (spaces or tabs), optional blanks around them, an optional trailing carriage return.
// Exactly 1 means active. Blank lines and lines whose first non-blank character is '#'
// carry nothing. Lines longer than MaxLineLength bytes (newline excluded) are rejected.
inline constexpr std::size_t MaxLineLength = 128;

struct Report
{
    std::int32_t input1 = 0;
    std::int32_t input2 = 0;
    friend bool operator==(const Report &, const Report &) = default;
};

struct ParsedLine
{
    enum class Kind { Report, Nothing, Malformed };
    Kind kind = Kind::Nothing;
    Report report; // valid when kind is Report
    std::string reason; // why, when kind is Malformed
};

// line excludes its newline.
ParsedLine parseReportLine(std::string_view line);

// One message of the socket: one line, its newline optional. A message with more than one
// line is malformed as a whole.
ParsedLine parseReportMessage(std::string_view message);

// "<input1> <input2>\n": a line, and the message that carries it.
std::string formatReportLine(const Report &report);

// The listener's only message to a client: why it turns the client away, one line
// "refused: <reason>\n" sent just before it closes the connection.
std::string formatRefusal(std::string_view reason);

// The reason, when message is such a line (its newline optional).
std::optional<std::string> parseRefusal(std::string_view message);

// Parses one 32-bit signed decimal integer (optional sign, digits, nothing else).
bool parseInt32(std::string_view text, std::int32_t &value);

} // namespace kv
