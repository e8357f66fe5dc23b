// Splitting journal text into records and reading their fields.
#include "storage/journalreader.h"

#include "base/errortext.h"
#include "base/lane.h"
#include "base/readfile.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace kv {

namespace {

// Only the last field of a line can end in '\r', since fields are cut at '\n'. Dropping it makes
// CRLF lines read the same as LF lines.
std::string_view withoutCarriageReturn(std::string_view field)
{
    if (!field.empty() && field.back() == '\r')
        field.remove_suffix(1);
    return field;
}

// Takes only text that is wholly a decimal int. "2" gives 2, while "", " 2" and "2x" give nullopt:
// from_chars skips no spaces, and the ptr check rejects anything after the digits.
std::optional<int> parseSmallInt(std::string_view text)
{
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc {} || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// An empty time column is an empty slot.
std::optional<double> parseOptionalTime(std::string_view text)
{
    if (text.empty())
        return 0.0;
    return parseJournalNumber(text);
}

} // namespace

// Exact, case-sensitive match. Any other text, the header's "record" included, is Unknown.
JournalRecordKind journalRecordKind(std::string_view text)
{
    if (text == "event")
        return JournalRecordKind::Event;
    if (text == "differential")
        return JournalRecordKind::Differential;
    if (text == "label")
        return JournalRecordKind::Label;
    if (text == "controller")
        return JournalRecordKind::Controller;
    if (text == "chatter")
        return JournalRecordKind::Chatter;
    if (text == "note")
        return JournalRecordKind::Note;
    return JournalRecordKind::Unknown;
}

// Starts with the default column order, so a file without a header row is read as the columns in
// JournalColumn order.
JournalParser::JournalParser(JournalKindMask wanted)
    : m_wanted(wanted)
{
    m_split.reserve(JournalColumnCount + 4);
    useCurrentColumns();
}

// Identity map: field i is column i, and a line needs all JournalColumnCount fields not to count
// as torn.
void JournalParser::useCurrentColumns()
{
    m_columnOfField.resize(JournalColumnCount);
    for (std::size_t i = 0; i < JournalColumnCount; ++i)
        m_columnOfField[i] = static_cast<int>(i);
    m_headerFields = JournalColumnCount;
    m_recordField = static_cast<int>(JournalColumn::Record);
}

// Maps each header position to its column. Names not in JournalColumnNames map to -1, and deliver
// drops those fields. For example, "wall_time,extra,record" gives {0,-1,1}, m_recordField 2, and
// lines with fewer than 3 fields count as torn.
void JournalParser::useHeader(const std::vector<std::string_view> &names)
{
    m_columnOfField.assign(names.size(), -1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = withoutCarriageReturn(names[i]);
        const auto found = std::find(JournalColumnNames.begin(), JournalColumnNames.end(), name);
        if (found != JournalColumnNames.end())
            m_columnOfField[i] = static_cast<int>(found - JournalColumnNames.begin());
    }
    m_headerFields = names.size();
    const auto record = std::find(m_columnOfField.begin(), m_columnOfField.end(),
                                  static_cast<int>(JournalColumn::Record));
    m_recordField
        = record == m_columnOfField.end() ? -1 : static_cast<int>(record - m_columnOfField.begin());
}

// Counts a record whose kind is not wanted without splitting it. It returns false, leaving the
// line to split, when the record field is unknown, the line is a header, or a quote would make
// comma counting wrong.
bool JournalParser::countedOnly(std::string_view line)
{
    if (m_recordField < 0 || line.starts_with("wall_time")
        || line.find('"') != std::string_view::npos)
        return false;
    const auto fields = static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
    if (fields < m_headerFields)
        return false; // torn: counted as damage by the full reading
    std::size_t start = 0;
    // This never runs off the line: fields ≥ m_headerFields > m_recordField, so at least
    // m_recordField commas exist.
    for (int field = 0; field < m_recordField; ++field)
        start = line.find(',', start) + 1;
    const std::size_t comma = line.find(',', start);
    const std::string_view kind = withoutCarriageReturn(line.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    // Wanted kinds go on to the full split so they can be delivered.
    if ((m_wanted & kindBit(journalRecordKind(kind))) != 0)
        return false;
    // Counted as a record but not as skipped.
    ++m_records;
    return true;
}

// Fills m_split with the fields of the record at pos and returns where the next record starts. A
// line without quotes is cut at its commas into views of `text`. At the first quote it starts over
// from pos with the RFC 4180 reader, which may run past lineEnd and copies quoted values into
// m_unquoted. `closed` turns false when a quote never closes.
std::size_t JournalParser::split(std::string_view text, std::size_t pos, std::size_t lineEnd,
                                 bool &closed)
{
    m_split.clear();
    closed = true;
    const std::string_view line = text.substr(pos, lineEnd - pos);
    // Nearly every line has no quotes, so the fields are the pieces between commas: one
    // pass over the line finds them.
    std::size_t start = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ',') {
            m_split.push_back(line.substr(start, i - start));
            start = i + 1;
        } else if (c == '"') {
            quoted = true;
            break;
        }
    }
    if (!quoted) {
        m_split.push_back(withoutCarriageReturn(line.substr(start)));
        // When the line has no break, lineEnd is text.size(), so this returns one past the end.
        // parsePiece clamps it.
        return lineEnd + 1;
    }
    // The quoted reader starts again from the line's first field, so the pieces found before the
    // quote are dropped.
    m_split.clear();

    // RFC 4180: a quoted field may hold commas, doubled quotes and line breaks.
    std::size_t fieldIndex = 0;
    std::size_t i = pos;
    for (;;) {
        if (i < text.size() && text[i] == '"') {
            // Strings are reused by field index, so their room carries over from record to record.
            if (m_unquoted.size() <= fieldIndex)
                m_unquoted.resize(fieldIndex + 1);
            std::string &value = m_unquoted[fieldIndex];
            value.clear();
            ++i;
            bool ended = false;
            while (i < text.size()) {
                const std::size_t quote = text.find('"', i);
                if (quote == std::string_view::npos)
                    break;
                value.append(text.substr(i, quote - i));
                // A doubled quote stands for one quote, so "a""b" yields a"b.
                if (quote + 1 < text.size() && text[quote + 1] == '"') {
                    value += '"';
                    i = quote + 2;
                    continue;
                }
                i = quote + 1;
                ended = true;
                break;
            }
            // No closing quote before the end of the text.
            if (!ended) {
                closed = false;
                return text.size();
            }
            // Anything between the closing quote and the next separator belongs to the field.
            const std::size_t stop = std::min(text.find_first_of(",\n", i), text.size());
            value.append(text.substr(i, stop - i));
            m_split.push_back(withoutCarriageReturn(value));
            i = stop;
        } else {
            const std::size_t stop = std::min(text.find_first_of(",\n", i), text.size());
            m_split.push_back(withoutCarriageReturn(text.substr(i, stop - i)));
            i = stop;
        }
        ++fieldIndex;
        if (i >= text.size())
            return text.size();
        // Only a line break outside quotes gets here, so it ends the record.
        if (text[i] == '\n')
            return i + 1;
        ++i; // the comma
        // A comma at the very end of the text still opens a last, empty field. This matches what a
        // comma before '\n' gives through the unquoted branch.
        if (i >= text.size()) {
            m_split.emplace_back();
            return text.size();
        }
    }
}

// Puts the split fields in their columns; fields beyond the header's width are ignored. A torn
// line is counted as both record and skipped before its kind is checked. A handler returning false
// also counts as skipped.
void JournalParser::deliver(std::size_t offset, const RecordHandler &handler)
{
    JournalRecord record;
    record.offset = offset;
    const std::size_t known = std::min(m_split.size(), m_columnOfField.size());
    for (std::size_t i = 0; i < known; ++i) {
        if (const int column = m_columnOfField[i]; column >= 0)
            record.fields[static_cast<std::size_t>(column)] = m_split[i];
    }
    record.kind = journalRecordKind(record[JournalColumn::Record]);
    ++m_records;
    if (m_split.size() < m_headerFields) {
        ++m_skipped; // torn: the crash cut the line short
        return;
    }
    if ((m_wanted & kindBit(record.kind)) == 0)
        return;
    if (!handler(record))
        ++m_skipped;
}

void JournalParser::parse(std::string_view text, const RecordHandler &handler)
{
    // Reset first, then the whole text as the last piece, so a final line without a break is still
    // read.
    restart();
    parsePiece(text, true, handler);
}

// Without this, a new file without a header would be read with the previous file's header.
// m_records and m_skipped are not reset, so they add up across files.
void JournalParser::restart()
{
    useCurrentColumns();
    m_pieceStart = 0;
}

// False when split ran to the end of the text without a line break, so the record might go on in
// the next piece.
bool JournalParser::endedInPiece(std::string_view text, std::size_t end)
{
    return end > 0 && end <= text.size() && text[end - 1] == '\n';
}

// Returns the bytes used. The caller keeps the rest and passes it again at the start of the next
// piece. m_pieceStart adds up what was used, so offsets are file offsets. For example, if
// 1,048,500 of a 1,048,576-byte piece are used, the next piece starts with the other 76 bytes at
// offset 1,048,500.
std::size_t JournalParser::parsePiece(std::string_view text, bool last,
                                      const RecordHandler &handler)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A record is only split once its line break is here, unless the text ends here.
        const std::size_t lineBreak = text.find('\n', pos);
        // A line without its break is left for the next piece.
        if (!last && lineBreak == std::string_view::npos)
            break;
        // Blank lines, LF or CRLF, are neither records nor damage.
        if (text[pos] == '\n'
            || (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n')) {
            pos += text[pos] == '\n' ? 1 : 2;
            continue;
        }
        const std::size_t lineEnd = std::min(lineBreak, text.size());
        if (countedOnly(text.substr(pos, lineEnd - pos))) {
            pos = lineEnd + 1;
            continue;
        }
        const std::size_t start = pos;
        bool closed = true;
        const std::size_t end = split(text, pos, lineEnd, closed);
        // pos stays at the record's start, so the whole record is split again once more text has
        // come.
        if (!last && (!closed || !endedInPiece(text, end)))
            break; // a quoted field goes on in the next piece
        pos = end;
        // Only with `last`: an open quote took the rest of the text, so the record is counted as
        // damage and reading ends.
        if (!closed) {
            ++m_records;
            ++m_skipped;
            break;
        }
        // A header row may come at any line: it replaces the column map for the lines after it and
        // is not a record.
        if (!m_split.empty() && m_split.front() == "wall_time") {
            useHeader(m_split);
            continue;
        }
        deliver(m_pieceStart + start, handler);
    }
    // split may return one past the end for a final line without a break.
    const std::size_t used = std::min(pos, text.size());
    m_pieceStart += used;
    return used;
}

std::optional<InputType> parseInputTypeName(std::string_view text)
{
    // A device kind name first, then a plain number.
    if (const std::optional<InputType> type = deviceKindOfName(text))
        return type;
    return parseSmallInt(text);
}

std::optional<SlotRef> parseSlotName(std::string_view text)
{
    // Only "UpTime[1]", "UpTime[2]", "DownBurstStart[1]" and "DownBurstStart[2]" are accepted. For
    // example, "DownBurstStart[2]" gives kind DownBurstStart and input 2.
    SlotRef slot { SlotKind::UpTime, 0 };
    std::string_view rest;
    if (text.starts_with("UpTime[")) {
        rest = text.substr(7);
    } else if (text.starts_with("DownBurstStart[")) {
        slot.kind = SlotKind::DownBurstStart;
        rest = text.substr(15);
    } else {
        return std::nullopt;
    }
    if (rest != "1]" && rest != "2]")
        return std::nullopt;
    slot.input = rest.front() - '0';
    return slot;
}

// Fails unless every required field reads. Empty time columns read as 0.0. The verdict and readout
// are checked only for shown results. Unreadable slot names leave `rule` unset rather than failing
// the record.
std::optional<JournalDifferential> readDifferential(const JournalRecord &record)
{
    JournalDifferential result;
    const auto wall = parseIsoLocal(record[JournalColumn::WallTime]);
    const auto type1 = parseInputTypeName(record[JournalColumn::Input1Type]);
    const auto type2 = parseInputTypeName(record[JournalColumn::Input2Type]);
    const auto d = parseJournalNumber(record[JournalColumn::D]);
    const auto first = parseOptionalTime(record[JournalColumn::FirstTime]);
    const auto second = parseOptionalTime(record[JournalColumn::SecondTime]);
    const std::string_view size = record[JournalColumn::Size];
    if (!wall || !type1 || !type2 || !d || !first || !second
        || (size != "shown" && size != "ignored"))
        return std::nullopt;
    result.wall = *wall;
    result.input1Type = *type1;
    result.input2Type = *type2;
    result.d = *d;
    result.shown = size == "shown";
    if (result.shown) {
        const std::string_view verdict = record[JournalColumn::Verdict];
        if (verdict == "Acceptable")
            result.verdict = Verdict::Acceptable;
        else if (verdict == "Early")
            result.verdict = Verdict::Early;
        else
            return std::nullopt;
        result.readoutText = record[JournalColumn::ReadoutText];
    }
    const auto firstSlot = parseSlotName(record[JournalColumn::FirstSlot]);
    const auto secondSlot = parseSlotName(record[JournalColumn::SecondSlot]);
    if (firstSlot && secondSlot)
        result.rule = PairRule { *firstSlot, *secondSlot };
    result.firstTime = *first;
    result.secondTime = *second;
    // Built from the wall time and both slot times, so records with the same three values get the
    // same key.
    result.key = measurementKeyOf(result.wall, result.firstTime, result.secondTime);
    return result;
}

std::optional<JournalEvent> readEvent(const JournalRecord &record)
{
    JournalEvent event;
    const auto input = parseSmallInt(record[JournalColumn::Input]);
    const auto clock = parseJournalNumber(record[JournalColumn::ClockTime]);
    const std::string_view edge = record[JournalColumn::Edge];
    // Input must be 1 or 2 and edge "Down" or "Up". Any Source but "controller", empty included,
    // counts as Keyboard.
    if (!input || (*input != 1 && *input != 2) || !clock || (edge != "Down" && edge != "Up"))
        return std::nullopt;
    event.input = *input;
    event.edge = edge == "Down" ? EventKind::Down : EventKind::Up;
    event.source = record[JournalColumn::Source] == "controller" ? EventSource::Controller
                                                                 : EventSource::Keyboard;
    event.clockTime = *clock;
    event.logText = record[JournalColumn::LogText];
    return event;
}

std::optional<LabelRecord> readLabel(const JournalRecord &record)
{
    return parseLabelRecordText(record[JournalColumn::Note]);
}

std::vector<JournalFile> listJournalFiles(const std::string &directory)
{
    // Directory errors give an empty or partial list, not a failure.
    std::vector<JournalFile> files;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        // journal-YYYY-MM-DD.csv, or journal-YYYY-MM-DD-laneN.csv
        constexpr std::string_view Prefix = "journal-";
        constexpr std::string_view Extension = ".csv";
        constexpr std::size_t DateLength = 10;
        // This length check keeps the substr calls below in range.
        if (name.size() < Prefix.size() + DateLength + Extension.size() || !name.starts_with(Prefix)
            || !name.ends_with(Extension))
            continue;
        const std::string_view rest = std::string_view(name).substr(
            Prefix.size() + DateLength,
            name.size() - Prefix.size() - DateLength - Extension.size());
        int lane = NoLane;
        // For example, "-lane2" gives lane parseLane("2"). Any other suffix drops the file.
        if (!rest.empty()) {
            constexpr std::string_view LaneMark = "-lane";
            const auto parsed = rest.starts_with(LaneMark) ? parseLane(rest.substr(LaneMark.size()))
                                                           : std::nullopt;
            if (!parsed)
                continue;
            lane = *parsed;
        }
        const auto day = parseIsoDate(std::string_view(name).substr(Prefix.size(), DateLength));
        if (!day)
            continue;
        std::error_code ignored;
        // Checked last, after the cheaper name tests. An error here counts as not a regular file.
        if (!entry.is_regular_file(ignored))
            continue;
        files.push_back({ entry.path().string(), *day, lane });
    }
    // Oldest day first, then by lane within a day.
    std::sort(files.begin(), files.end(), [](const JournalFile &a, const JournalFile &b) {
        return a.day != b.day ? a.day < b.day : a.lane < b.lane;
    });
    return files;
}

// Reads the file into a buffer of 1 MiB. Each piece's unused tail is moved to the front before the
// next read. The buffer doubles only when a single record fills all of it. Returns false with a
// message when opening or reading fails; records parsed before a read error have already gone to
// the handler.
bool parseJournalFile(const std::string &path, JournalParser &parser,
                      const JournalParser::RecordHandler &handler, std::string &error,
                      bool lastLineMayBeUnfinished)
{
    FileRead opened;
    const UniqueFd fd = openRegularFile(path, opened);
    if (!fd) {
        error = errorText(path, opened.error);
        return false;
    }
    parser.restart();
    // A piece holds thousands of lines; it only grows for a quoted field longer than that.
    std::string buffer(std::size_t { 1 } << 20, '\0');
    std::size_t held = 0; // bytes of the buffer not parsed yet
    for (;;) {
        if (held == buffer.size())
            buffer.resize(buffer.size() * 2);
        const ssize_t n = ::read(fd.get(), buffer.data() + held, buffer.size() - held);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errorText(path, errno);
            return false;
        }
        if (n == 0)
            break;
        held += static_cast<std::size_t>(n);
        const std::size_t used
            = parser.parsePiece(std::string_view(buffer.data(), held), false, handler);
        std::memmove(buffer.data(), buffer.data() + used, held - used);
        held -= used;
    }
    std::string_view rest(buffer.data(), held);
    // Drops an unfinished last line, as in a file still being written, so it is neither delivered
    // nor counted as torn. For example, "a,b\nc," becomes "a,b\n".
    if (lastLineMayBeUnfinished && !rest.empty() && rest.back() != '\n') {
        const std::size_t lineBreak = rest.rfind('\n');
        rest = rest.substr(0, lineBreak == std::string_view::npos ? 0 : lineBreak + 1);
    }
    // The rest is parsed as the last piece, so a final record without a line break is still
    // delivered.
    parser.parsePiece(rest, true, handler);
    return true;
}

} // namespace kv
