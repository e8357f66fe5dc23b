// Joining a journal line's fields.
#include "storage/journalcolumns.h"

#include <charconv>
#include <system_error>

namespace kv {

namespace {

void appendField(std::string &out, std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

void JournalLine::setSeconds(JournalColumn column, double seconds)
{
    // The window toolkit sets the user's locale for the whole process; to_chars ignores it.
    char digits[64];
    const auto result
        = std::to_chars(digits, digits + sizeof digits, seconds, std::chars_format::fixed, 3);
    std::string &field = (*this)[column];
    if (result.ec == std::errc {})
        field.assign(digits, result.ptr);
    else
        field.clear();
}

std::string JournalLine::joined() const
{
    std::size_t size = m_fields.size() + 8;
    for (const std::string &field : m_fields)
        size += field.size();
    std::string line;
    line.reserve(size);
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (i > 0)
            line += ',';
        appendField(line, m_fields[i]);
    }
    line += '\n';
    return line;
}

} // namespace kv
