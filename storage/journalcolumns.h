// The journal's columns: their names and order, shared by the lines written and read back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// The columns of a journal line, in the order of its header row (see journalHeaderRow()).
enum class JournalColumn : std::uint8_t {
    WallTime,
    Record,
    Input,
    Edge,
    ClockTime,
    LogText,
    Source,
    Input1Type,
    Input2Type,
    D,
    Size,
    Verdict,
    ReadoutText,
    FirstSlot,
    FirstTime,
    SecondSlot,
    SecondTime,
    Note,
};
inline constexpr std::size_t JournalColumnCount = 18;

// Each column's name in the header row, by JournalColumn.
inline constexpr std::array<std::string_view, JournalColumnCount> JournalColumnNames = {
    "wall_time",    "record",      "input",       "edge",        "clock_time",  "log_text",
    "source",       "input1_type", "input2_type", "d",           "size",        "verdict",
    "readout_text", "first_slot",  "first_time",  "second_slot", "second_time", "note",
};

constexpr std::string_view journalColumnName(JournalColumn column)
{
    return JournalColumnNames[static_cast<std::size_t>(column)];
}

// One journal line being made: fields set by column in any order, the others left empty,
// then joined once. Fields holding a comma, a double quote or a line break are quoted as
// RFC 4180 says.
class JournalLine final
{
public:
    std::string &operator[](JournalColumn column)
    {
        return m_fields[static_cast<std::size_t>(column)];
    }

    // Three decimals with '.', whatever the process locale says.
    void setSeconds(JournalColumn column, double seconds);

    // Every field empty again; their room is kept for the next line.
    void clear();

    // The fields with commas between them and a line break at the end.
    std::string joined() const;
    // The same, appended to `out`.
    void appendTo(std::string &out) const;

private:
    std::array<std::string, JournalColumnCount> m_fields;
};

} // namespace kv
