// Reading journal files back: records by the header's column names, torn and damaged lines
// counted and stepped over. Plain C++; nothing here ever writes or changes a file.
#pragma once

#include "core/eventkind.h"
#include "core/pairrules.h"
#include "core/readoutdecision.h"
#include "storage/journalcolumns.h"
#include "storage/measurementlabels.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

enum class JournalRecordKind : std::uint8_t {
    Event,
    Differential,
    Controller,
    Chatter,
    Note,
    Label,
    Unknown, // a kind a later program may write; stepped over, not counted as damage
};

// Which record kinds a reader wants; the others are stepped over without being split.
using JournalKindMask = std::uint8_t;
constexpr JournalKindMask kindBit(JournalRecordKind kind)
{
    return static_cast<JournalKindMask>(1U << static_cast<unsigned>(kind));
}

// One record as read: its fields by column. Views into the text given to the parser (or
// the parser's own copy of a quoted field); valid during the callback only. A column the
// file's header lacks reads as empty.
struct JournalRecord
{
    JournalRecordKind kind = JournalRecordKind::Unknown;
    std::array<std::string_view, JournalColumnCount> fields {};
    std::size_t offset = 0; // byte offset of the record's first character in the text

    std::string_view operator[](JournalColumn column) const
    {
        return fields[static_cast<std::size_t>(column)];
    }
};

// Splits the text of a journal file into records. The first line, and any later line that
// begins with "wall_time,", is a header: it names the columns of the lines after it, so files
// of earlier versions with fewer columns read as well, and columns it does not know are
// ignored. A file without a header is read with the current columns.
//
// Damage: a record with fewer fields than its header (a line torn by a crash) or an open
// quote at the end of the text is skipped and counted; so is a record the callback refuses.
// Blank lines are not records.
class JournalParser final
{
public:
    // Returns false when the record is damaged: it is counted as skipped.
    using RecordHandler = std::function<bool(const JournalRecord &record)>;

    explicit JournalParser(JournalKindMask wanted);

    // Parses `text` from its start; the header mapping starts anew.
    void parse(std::string_view text, const RecordHandler &handler);

    // The same text handed over in pieces, so a large file never needs to be held whole.
    // restart() begins a text; each parsePiece() parses the records that are complete in
    // `piece` and returns how many of its bytes they took. The bytes after those (a record
    // not yet ended) must begin the next piece. `last` marks the end of the text: what is
    // left then is parsed as parse() would.
    void restart();
    std::size_t parsePiece(std::string_view piece, bool last, const RecordHandler &handler);

    std::uint64_t records() const { return m_records; } // every record, wanted or not
    std::uint64_t skipped() const { return m_skipped; }

private:
    void useHeader(const std::vector<std::string_view> &names);
    void useCurrentColumns();
    // Splits the record starting at `pos`, whose first line ends at `lineEnd` (a line break
    // or the end of the text); returns the position after it, and whether it closed (false:
    // an open quote ran to the end of the text).
    std::size_t split(std::string_view text, std::size_t pos, std::size_t lineEnd, bool &closed);
    void deliver(std::size_t offset, const RecordHandler &handler);
    // Counts a line of a kind not wanted without splitting its fields; false (nothing
    // counted) when the line needs the full reading: quoted, torn, or maybe a header.
    bool countedOnly(std::string_view line);
    // Whether the record split from `start` ended at `end` with its line break in `text`.
    static bool endedInPiece(std::string_view text, std::size_t end);

    JournalKindMask m_wanted;
    std::vector<int> m_columnOfField; // per field of the file: its JournalColumn, or -1
    std::size_t m_headerFields = JournalColumnCount;
    int m_recordField = -1; // the field of the file that holds the record kind, or -1
    std::vector<std::string_view> m_split;
    std::vector<std::string> m_unquoted; // storage for quoted fields
    std::uint64_t m_records = 0;
    std::uint64_t m_skipped = 0;
    std::size_t m_pieceStart = 0; // offset of the current piece in the whole text
};

// The kind named by a record column's text.
JournalRecordKind journalRecordKind(std::string_view text);

// A differential record's fields, parsed.
struct JournalDifferential
{
    MeasurementKey key;
    LocalDateTime wall;
    InputType input1Type = 0;
    InputType input2Type = 0;
    double d = 0;
    bool shown = false;
    Verdict verdict = Verdict::Acceptable; // meaningful when shown
    std::string_view readoutText; // empty when ignored
    std::optional<PairRule> rule;
    double firstTime = 0;
    double secondTime = 0;
};
// None when wall_time, the device types, d or size do not read as the journal writes them.
std::optional<JournalDifferential> readDifferential(const JournalRecord &record);

struct JournalEvent
{
    int input = 1;
    EventKind edge = EventKind::Down;
    EventSource source = EventSource::Keyboard;
    double clockTime = 0;
    std::string_view logText;
};
std::optional<JournalEvent> readEvent(const JournalRecord &record);

// A label record's measurement and labels.
std::optional<LabelRecord> readLabel(const JournalRecord &record);

// "Touchpad" .. "Push Button", or the configured number the journal wrote instead.
std::optional<InputType> parseInputTypeName(std::string_view text);
// "UpTime[2]", "DownBurstStart[1]".
std::optional<SlotRef> parseSlotName(std::string_view text);

// A journal file found in the folder, by its name "journal-YYYY-MM-DD.csv", or a lane's
// "journal-YYYY-MM-DD-lane3.csv".
struct JournalFile
{
    std::string path;
    std::int32_t day = 0; // days since 1970-01-01
    int lane = 0; // 0: written without a lane
};
// The journal files of a folder, every lane's, oldest day first (of one day, the file without
// a lane first, then by lane); empty when the folder is missing.
std::vector<JournalFile> listJournalFiles(const std::string &directory);

// Parses a regular file with `parser` from its start, reading it a bounded piece at a time,
// so memory stays the same whatever the file's size. With `lastLineMayBeUnfinished` (the
// newest file, still being written) a last line without its line break is left out, as if
// not yet there. False with `error` set when the file cannot be read; records before the
// failure may have been handed over already.
bool parseJournalFile(const std::string &path, JournalParser &parser,
                      const JournalParser::RecordHandler &handler, std::string &error,
                      bool lastLineMayBeUnfinished = false);

} // namespace kv
