// Joining a journal line's fields.
#include "storage/journalcolumns.h"

#include <charconv>
#include <system_error>

namespace kv {

namespace {

bool needsQuotes(std::string_view text)
{
    // One pass over the text: most fields are short and plain.
    for (const char c : text) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    }
    return false;
}

void appendField(std::string &out, std::string_view text)
{
    if (!needsQuotes(text)) {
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

void JournalLine::clear()
{
    for (std::string &field : m_fields)
        field.clear();
}

std::string JournalLine::joined() const
{
    std::string line;
    appendTo(line);
    return line;
}

void JournalLine::appendTo(std::string &out) const
{
    std::size_t size = m_fields.size() + 8;
    for (const std::string &field : m_fields)
        size += field.size();
    out.reserve(out.size() + size);
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (i > 0)
            out += ',';
        appendField(out, m_fields[i]);
    }
    out += '\n';
}

} // namespace kv
