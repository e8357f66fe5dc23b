// Session journal: exact CSV lines, daily files, unwritable journals and a slowed writer.
#include "base/errortext.h"
#include "storage/sessionjournal.h"
#include "tests/common/casename.h"
#include "tests/common/filebytes.h"
#include "tests/common/scratchdirectory.h"
#include "tests/common/settableclock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace kv;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kv::EvaluatedDifferential;
using kv::LocalDateTime;
using kv::RecordedEvent;
using kv::SessionJournal;
using kv::SessionJournalOptions;

namespace {

using kv::test::ScratchDirectory;

// This is the upper bound on every wait in these tests; a passing run returns long before it.
constexpr auto Patience = 30s; // only reached when something is wrong

using kv::test::readFile;
using kv::test::writeFile;

using Row = std::vector<std::string>;

// A strict RFC 4180 reader: a quote inside an unquoted field or an unclosed quote fails the test.
std::vector<Row> parseCsv(const std::string &text)
{
    std::vector<Row> rows;
    Row row;
    std::string field;
    bool quoted = false;
    bool wasQuoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Inside quotes every byte is taken as it is, commas and line breaks included, except the
        // quote itself.
        if (quoted) {
            // Two quotes in a row stand for one literal quote, so "a""b" reads as a"b.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            // A quote may only open a field, and only once per field. A quote in the middle of
            // unquoted text is a failure.
            EXPECT_TRUE(field.empty() && !wasQuoted) << "stray quote at byte " << i;
            quoted = wasQuoted = true;
        } else if (c == ',') {
            // A comma ends the field and clears wasQuoted, so the next field may open with a quote
            // again.
            row.push_back(std::move(field));
            field.clear();
            wasQuoted = false;
        } else if (c == '\n') {
            row.push_back(std::move(field));
            field.clear();
            wasQuoted = false;
            rows.push_back(std::move(row));
            row.clear();
        } else {
            EXPECT_FALSE(wasQuoted) << "text after a closing quote at byte " << i;
            field += c;
        }
    }
    EXPECT_FALSE(quoted) << "unclosed quote";
    // The text must end on a line break, or its last row would be lost without notice. An empty
    // text gives no rows.
    EXPECT_TRUE(field.empty() && row.empty()) << "last line has no line break";
    return rows;
}

const Row &headerRow()
{
    // The header is parsed once and kept. The line break is added because parseCsv wants every
    // line ended.
    static const Row header = parseCsv(kv::journalHeaderRow() + "\n").at(0);
    return header;
}

// The value of a named column.
std::string column(const Row &row, const std::string &name)
{
    // Looks the column up by its header name, so a test does not depend on column positions. A
    // name not in the header fails the test and gives an empty string.
    const Row &header = headerRow();
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == name)
            return row.at(i);
    }
    ADD_FAILURE() << "no column " << name;
    return {};
}

// Builds a time on the given day of March 2024 with a UTC offset of 60 minutes, which the journal
// writes as +01:00.
LocalDateTime at(int day, int hour, int minute, int second, int millisecond)
{
    return { 2024, 3, day, hour, minute, second, millisecond, 60 };
}

// A settable local date-time, read by the journal on the test's thread.
class FakeDate
{
public:
    // The lock keeps a read of the time from overlapping the test's change of it.
    void set(const LocalDateTime &now)
    {
        std::lock_guard lock(m_mutex);
        m_now = now;
    }
    // The reader it returns is bound to this object, so the FakeDate must outlive any journal
    // given the source.
    std::function<LocalDateTime()> source()
    {
        return [this] {
            std::lock_guard lock(m_mutex);
            return m_now;
        };
    }

private:
    std::mutex m_mutex;
    // It starts at 10:00 on the 5th, so tests that never set the date write to day 5's file.
    LocalDateTime m_now = at(5, 10, 0, 0, 0);
};

// Status messages as the writer thread delivers them.
class StatusLog
{
public:
    // Each message is appended and any waiters are woken, so a test can wait for a message the
    // writer sends later.
    SessionJournal::StatusCallback callback()
    {
        return [this](std::string message) {
            std::lock_guard lock(m_mutex);
            m_messages.push_back(std::move(message));
            m_changed.notify_all();
        };
    }
    // Returns true once at least count messages have arrived, or false if Patience ran out first.
    bool waitForCount(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, Patience, [&] { return m_messages.size() >= count; });
    }
    // Returns a copy taken under the lock, so the test can read it while more messages arrive.
    std::vector<std::string> messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_messages;
};

// A write seam that refuses writes while switched on and counts every attempt.
class WriteFault
{
public:
    // The journal calls this before each write. Returning 0 lets the write go, and any other value
    // is the errno it fails with. Every call is counted first.
    std::function<int(const std::string &)> seam()
    {
        return [this](const std::string &) {
            const std::lock_guard lock(m_mutex);
            ++m_attempts;
            m_attempted.notify_all();
            return m_error;
        };
    }
    // The new error takes effect from the next write attempt on.
    void fail(int error)
    {
        const std::lock_guard lock(m_mutex);
        m_error = error;
    }
    // Zero lets writes through again.
    void heal() { fail(0); }
    int attempts() const
    {
        const std::lock_guard lock(m_mutex);
        return m_attempts;
    }
    // Waits until the writer has tried at least count times in all; true if it did.
    bool waitForAttempts(int count)
    {
        // Attempts are counted since this object was made, not since the last fail, so callers add
        // to a count they read earlier.
        std::unique_lock lock(m_mutex);
        return m_attempted.wait_for(lock, Patience, [&] { return m_attempts >= count; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_attempted;
    int m_error = 0;
    int m_attempts = 0;
};

RecordedEvent event(int input, EventKind kind, EventSource source, double clockTime,
                    std::string text)
{
    // The reading is built from the same clock time as the clockTime field.
    return {
        input, kind, source, kv::test::readingAtSeconds(clockTime), clockTime, std::move(text)
    };
}

RecordedEvent numberedEvent(int number)
{
    // Odd numbers go to input 2 and even ones to input 1, and the clock time is the number in
    // milliseconds. The log text "n" plus the number lets tests check order: 7 gives input 2,
    // 0.007 s and "n7".
    return event(number % 2 + 1, EventKind::Down, EventSource::Keyboard, number / 1000.0,
                 "n" + std::to_string(number));
}

// Relay takeover rule of (Touchpad, Starting Block): block release minus pad touch.
EvaluatedDifferential takeover(double release, double touch,
                               std::optional<kv::ReadoutDecision> shown)
{
    // d is release minus touch: 36050.0 and 36050.025 give -0.025, meaning the block left before
    // the touch.
    EvaluatedDifferential differential { InputKind::Touchpad, InputKind::StartingBlock,
                                         release - touch, std::move(shown), std::nullopt };
    // The rule takes the first time from input 2's UpTime and the second from input 1's
    // DownBurstStart. The journal writes them as UpTime[2] and DownBurstStart[1] next to their
    // times.
    differential.rule
        = kv::PairRule { { kv::SlotKind::UpTime, 2 }, { kv::SlotKind::DownBurstStart, 1 } };
    // The release fills first_time and the touch fills second_time in the journal line.
    differential.firstTime = release;
    differential.secondTime = touch;
    return differential;
}

class JournalTest : public ::testing::Test
{
protected:
    // Options without a localDateTime get the fake date, and every journal reports to the
    // fixture's status log. Tests can then read both without wiring them up.
    std::unique_ptr<SessionJournal> open(SessionJournalOptions options = {})
    {
        if (!options.localDateTime)
            options.localDateTime = date.source();
        return std::make_unique<SessionJournal>(directory().string(), status.callback(),
                                                std::move(options));
    }
    // This is a subfolder of the scratch directory, made virtual so a fixture can place the
    // journal elsewhere.
    virtual fs::path directory() const { return scratch.path() / "journal"; }
    fs::path dayFile(int day) const
    {
        // The day file name depends only on the date, so any time of that day gives the same path.
        return directory() / kv::journalFileName(at(day, 0, 0, 0, 0));
    }

    // The data rows of a day file, after checking its single header and column count (a line
    // torn by a crash keeps what it had).
    std::vector<Row> dataRows(int day, bool allComplete = true) const
    {
        // The strict reader reads the whole file, so a stray quote or an unended last line already
        // fails here.
        std::vector<Row> rows = parseCsv(readFile(dayFile(day)));
        EXPECT_FALSE(rows.empty());
        // A missing or empty file leaves nothing further to check.
        if (rows.empty())
            return rows;
        // The first row must be the header exactly.
        EXPECT_EQ(rows.front(), headerRow());
        rows.erase(rows.begin());
        for (const Row &row : rows) {
            // A torn line from an earlier run is shorter, so callers that prepared one pass false.
            if (allComplete) {
                EXPECT_EQ(row.size(), headerRow().size());
            }
            // Appending to an existing file must never add a second header.
            EXPECT_NE(row, headerRow()) << "a second header";
        }
        return rows;
    }

    // Each test gets a new scratch directory, so it starts with an empty journal folder.
    ScratchDirectory scratch;
    FakeDate date;
    StatusLog status;
};

// --- The lines -------------------------------------------------------------------------------

TEST_F(JournalTest, ScriptedSessionGivesExactlyTheseLines)
{
    auto journal = open();
    // Setting the date just before each call gives every line the wall time set here, because the
    // journal takes the date when a record arrives.
    auto record = [&](const LocalDateTime &wall, const RecordedEvent &recorded) {
        date.set(wall);
        journal->eventRecorded(recorded);
    };
    auto evaluate = [&](const LocalDateTime &wall, const EvaluatedDifferential &differential) {
        date.set(wall);
        journal->differentialEvaluated(differential);
    };
    // Acceptable takeover: block left 25 ms before the touch, within the tolerance.
    record(at(5, 10, 0, 0, 0),
           event(2, EventKind::Down, EventSource::Controller, 36000.0, "10:00:00.00"));
    record(at(5, 10, 0, 50, 0),
           event(2, EventKind::Up, EventSource::Controller, 36050.0, "10:00:50.00"));
    record(at(5, 10, 0, 50, 25),
           event(1, EventKind::Down, EventSource::Keyboard, 36050.025, "10:00:50.25"));
    // The readout text is written as given into readout_text, next to the verdict.
    evaluate(at(5, 10, 0, 50, 25),
             takeover(36050.0, 36050.025, kv::ReadoutDecision { kv::Verdict::Acceptable, "-.02" }));
    // Early takeover: 100 ms too soon.
    record(at(5, 10, 1, 50, 400),
           event(2, EventKind::Up, EventSource::Controller, 36110.4, "10:01:50.400"));
    record(at(5, 10, 1, 50, 500),
           event(1, EventKind::Down, EventSource::Keyboard, 36110.5, "10:01:50.500"));
    evaluate(at(5, 10, 1, 50, 500),
             takeover(36110.4, 36110.5, kv::ReadoutDecision { kv::Verdict::Early, "0.10" }));
    // Ignored for its size; a locale with ',' as its time separator makes the log text quoted.
    record(at(5, 10, 3, 26, 0),
           event(2, EventKind::Up, EventSource::Controller, 36206.0, "10,03,26.00"));
    // With no readout decision, the 3 s difference is written with size "ignored" and with empty
    // verdict and readout.
    evaluate(at(5, 10, 3, 26, 0), takeover(36206.0, 36203.0, std::nullopt));
    // Records reach the file from the writer, so the test waits here until all queued ones are in.
    ASSERT_TRUE(journal->waitUntilWritten(Patience));

    // Events fill the first seven columns and leave the last eleven empty, while differentials
    // leave columns three to seven empty. d has three decimals, and the log text with commas is
    // the only quoted field.
    const std::string expected = kv::journalHeaderRow()
        + "\n"
          "2024-03-05T10:00:00.000+01:00,event,2,Down,36000.000,10:00:00.00,controller,,,,,,,,,,,\n"
          "2024-03-05T10:00:50.000+01:00,event,2,Up,36050.000,10:00:50.00,controller,,,,,,,,,,,\n"
          "2024-03-05T10:00:50.025+01:00,event,1,Down,36050.025,10:00:50.25,keyboard,,,,,,,,,,,\n"
          "2024-03-05T10:00:50.025+01:00,differential,,,,,,Touchpad,Starting Block,-0.025,shown,"
          "Acceptable,-.02,UpTime[2],36050.000,DownBurstStart[1],36050.025,\n"
          "2024-03-05T10:01:50.400+01:00,event,2,Up,36110.400,10:01:50.400,controller,,,,,,,,,,,\n"
          "2024-03-05T10:01:50.500+01:00,event,1,Down,36110.500,10:01:50.500,keyboard,,,,,,,,,,,\n"
          "2024-03-05T10:01:50.500+01:00,differential,,,,,,Touchpad,Starting Block,-0.100,shown,"
          "Early,0.10,UpTime[2],36110.400,DownBurstStart[1],36110.500,\n"
          "2024-03-05T10:03:26.000+01:00,event,2,Up,36206.000,\"10,03,26.00\",controller,,,,,,,,,,,"
          "\n"
          "2024-03-05T10:03:26.000+01:00,differential,,,,,,Touchpad,Starting Block,3.000,ignored,,,"
          "UpTime[2],36206.000,DownBurstStart[1],36203.000,\n";
    EXPECT_EQ(readFile(dayFile(5)), expected);

    const std::vector<Row> rows = dataRows(5);
    // Six events and three differentials give one row each.
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(column(rows[3], "d"), "-0.025");
    EXPECT_EQ(column(rows[3], "verdict"), "Acceptable");
    EXPECT_EQ(column(rows[6], "readout_text"), "0.10");
    EXPECT_EQ(column(rows[7], "log_text"), "10,03,26.00");
    EXPECT_EQ(column(rows[8], "size"), "ignored");
    // A session whose writes all succeed sends no status message.
    EXPECT_TRUE(status.messages().empty());
    // written counts records only, not the header line.
    EXPECT_EQ(journal->stats().written, 9u);
}

// The first line of every day file, byte for byte: files written by earlier versions carry it.
TEST(JournalHeader, NamesEveryColumnInItsOrder)
{
    EXPECT_EQ(kv::journalHeaderRow(),
              "wall_time,record,input,edge,clock_time,log_text,source,input1_type,input2_type,d,"
              "size,verdict,readout_text,first_slot,first_time,second_slot,second_time,note");
}

// One record alone, checked column by column after reading the line back.
struct LineCase
{
    // Only the columns listed here are checked, each by its header name.
    const char *name;
    SessionJournal::Record record;
    std::vector<std::pair<std::string, std::string>> columns;
};

SessionJournal::Record eventRecord(std::string text, EventSource source, double clockTime)
{
    SessionJournal::Record record;
    // The last millisecond of the year, with an offset of -330 minutes, is written as -05:30.
    record.wall = { 2024, 12, 31, 23, 59, 59, 999, -330 };
    record.input = 1;
    record.edge = EventKind::Up;
    record.source = source;
    record.clockTime = clockTime;
    record.text = std::move(text);
    return record;
}

SessionJournal::Record differentialRecord(InputType type1, InputType type2, double d, bool hasRule)
{
    SessionJournal::Record record;
    record.kind = SessionJournal::Record::Kind::Differential;
    record.input1Type = type1;
    record.input2Type = type2;
    record.d = d;
    record.shown = true;
    record.verdict = kv::Verdict::Early;
    record.text = "0.00";
    record.hasRule = hasRule;
    // A rule is filled in even when hasRule is false. The empty slot columns then show that
    // hasRule alone decides whether they are written.
    record.rule = { { kv::SlotKind::DownBurstStart, 2 }, { kv::SlotKind::DownBurstStart, 1 } };
    // 0.0005 is expected as 0.001, and 86399.999, the last millisecond of a day, is expected
    // unchanged.
    record.firstTime = 0.0005;
    record.secondTime = 86399.999;
    return record;
}

SessionJournal::Record controllerRecord(int level, std::string text)
{
    SessionJournal::Record record;
    record.kind = SessionJournal::Record::Kind::Controller;
    record.wall = { 2024, 3, 5, 10, 0, 0, 7, 60 };
    record.level = level;
    record.text = std::move(text);
    return record;
}

SessionJournal::Record chatterRecord(int input, int changes, double clockTime)
{
    SessionJournal::Record record;
    record.kind = SessionJournal::Record::Kind::Chatter;
    record.wall = { 2024, 3, 5, 10, 0, 0, 7, 60 };
    record.input = input;
    record.changes = changes;
    record.clockTime = clockTime;
    return record;
}

SessionJournal::Record labelRecord(std::string text)
{
    SessionJournal::Record record;
    record.kind = SessionJournal::Record::Kind::Label;
    record.wall = { 2024, 3, 6, 8, 0, 0, 0, 60 };
    record.text = std::move(text);
    return record;
}

// gtest prints the case by this name instead of dumping the record's bytes.
void PrintTo(const LineCase &lineCase, std::ostream *out) { *out << lineCase.name; }

class RecordLine : public ::testing::TestWithParam<LineCase>
{ };

TEST_P(RecordLine, ReadsBackColumnByColumn)
{
    // formatRecordLine is static, so one record's line can be checked without a journal or a file.
    const std::string line = SessionJournal::formatRecordLine(GetParam().record);
    const std::vector<Row> rows = parseCsv(line);
    // The reader must see exactly one row, so a line break inside a text must stay within quotes.
    ASSERT_EQ(rows.size(), 1u) << line;
    // Every record kind fills all columns, empty or not.
    ASSERT_EQ(rows[0].size(), headerRow().size()) << line;
    for (const auto &[name, value] : GetParam().columns)
        EXPECT_EQ(column(rows[0], name), value) << name << " in " << line;
}

// Clock times and d round to the millisecond: 59.9996 becomes 60.000 and -1.9995 becomes -2.000.
// Type numbers outside the four are written as numbers, with the slot columns empty. Controller
// levels 0 to 3 are named debug, info, warning and error, and any other level is written as "level
// N".
INSTANTIATE_TEST_SUITE_P(
    Journal, RecordLine,
    ::testing::Values(
        LineCase { "QuoteAndCommaInText",
                   eventRecord("a\"b,c", EventSource::Keyboard, 0.0),
                   { { "wall_time", "2024-12-31T23:59:59.999-05:30" },
                     { "record", "event" },
                     { "edge", "Up" },
                     { "log_text", "a\"b,c" },
                     { "clock_time", "0.000" },
                     { "source", "keyboard" },
                     { "d", "" } } },
        LineCase {
            "LineBreakInTextStaysInOneField",
            eventRecord("x\ny", EventSource::Controller, 86399.999),
            { { "log_text", "x\ny" }, { "clock_time", "86399.999" }, { "source", "controller" } } },
        LineCase { "ClockTimeRoundedToTheMillisecond",
                   eventRecord("", EventSource::Keyboard, 59.9996),
                   { { "clock_time", "60.000" }, { "log_text", "" } } },
        LineCase { "NegativeDifferentialKeepsItsSign",
                   differentialRecord(InputKind::StartSystem, InputKind::PushButton,
                                      100.0 - 100.039, true),
                   { { "d", "-0.039" },
                     { "input1_type", "Start System" },
                     { "input2_type", "Push Button" },
                     { "first_slot", "DownBurstStart[2]" },
                     { "first_time", "0.001" },
                     { "second_slot", "DownBurstStart[1]" },
                     { "second_time", "86399.999" },
                     { "verdict", "Early" },
                     { "note", "" } } },
        LineCase { "TypesOutsideTheFourAreNumbersWithoutRule",
                   differentialRecord(7, -1, -1.9995, false),
                   { { "input1_type", "7" },
                     { "input2_type", "-1" },
                     { "d", "-2.000" },
                     { "first_slot", "" },
                     { "first_time", "" },
                     { "second_time", "" },
                     { "input", "" } } },
        LineCase { "ControllerErrorWithCommaAndLineBreak",
                   controllerRecord(3, "cannot open /dev/ttyUSB0,\n(busy)"),
                   { { "wall_time", "2024-03-05T10:00:00.007+01:00" },
                     { "record", "controller" },
                     { "note", "error: cannot open /dev/ttyUSB0,\n(busy)" },
                     { "input", "" },
                     { "source", "" },
                     { "clock_time", "" } } },
        LineCase { "ControllerLevelsByName",
                   controllerRecord(0, "client 3 connected"),
                   { { "note", "debug: client 3 connected" } } },
        LineCase {
            "ControllerInfo", controllerRecord(1, "listening"), { { "note", "info: listening" } } },
        LineCase { "ControllerWarning",
                   controllerRecord(2, "device away"),
                   { { "note", "warning: device away" } } },
        LineCase { "ControllerLevelOutsideTheFourIsANumber",
                   controllerRecord(-4, "odd"),
                   { { "note", "level -4: odd" } } },
        LineCase { "ChatterNamesInputTimeAndCount",
                   chatterRecord(2, 34, 36050.125),
                   { { "record", "chatter" },
                     { "input", "2" },
                     { "edge", "" },
                     { "clock_time", "36050.125" },
                     { "log_text", "" },
                     { "source", "controller" },
                     { "d", "" },
                     { "note", "34 changes within 1 s: check the contact or cable" } } },
        LineCase {
            "LabelInTheNoteColumnOnly",
            labelRecord("measurement=2024-03-05T10:00:00.000+01:00/1.300/1.000;athlete=A, "
                        "\"B\""),
            { { "record", "label" },
              { "wall_time", "2024-03-06T08:00:00.000+01:00" },
              { "note", "measurement=2024-03-05T10:00:00.000+01:00/1.300/1.000;athlete=A, \"B\"" },
              { "input", "" },
              { "d", "" },
              { "second_time", "" } } }),
    kv::test::CaseName());

struct IsoCase
{
    // The reading, its expected ISO text and its expected day file name.
    LocalDateTime reading;
    const char *text;
    const char *fileName;
};

void PrintTo(const IsoCase &isoCase, std::ostream *out) { *out << isoCase.text; }

class IsoText : public ::testing::TestWithParam<IsoCase>
{ };

TEST_P(IsoText, DateTimeAndFileName)
{
    // The offset in minutes becomes a signed hours:minutes suffix: 60 gives +01:00, 0 gives +00:00
    // and -570 gives -09:30. The file name uses the local date only.
    EXPECT_EQ(kv::formatIsoLocal(GetParam().reading), GetParam().text);
    EXPECT_EQ(kv::journalFileName(GetParam().reading), GetParam().fileName);
}

INSTANTIATE_TEST_SUITE_P(Journal, IsoText,
                         ::testing::Values(IsoCase { { 2024, 3, 5, 9, 5, 3, 7, 60 },
                                                     "2024-03-05T09:05:03.007+01:00",
                                                     "journal-2024-03-05.csv" },
                                           IsoCase { { 2023, 11, 30, 0, 0, 0, 0, 0 },
                                                     "2023-11-30T00:00:00.000+00:00",
                                                     "journal-2023-11-30.csv" },
                                           IsoCase { { 2025, 1, 1, 23, 59, 59, 999, -570 },
                                                     "2025-01-01T23:59:59.999-09:30",
                                                     "journal-2025-01-01.csv" }));

// --- Daily files ----------------------------------------------------------------------------

TEST_F(JournalTest, RecordAfterMidnightGoesToTheNextDaysFile)
{
    auto journal = open();
    date.set(at(5, 23, 59, 59, 900));
    // currentFilePath follows the fake date even before anything is written.
    EXPECT_EQ(journal->currentFilePath(), dayFile(5).string());
    journal->eventRecorded(numberedEvent(1));
    // At 100 ms after midnight, the next records belong to the 6th, judged by the wall time taken
    // when each arrives.
    date.set(at(6, 0, 0, 0, 100));
    EXPECT_EQ(journal->currentFilePath(), dayFile(6).string());
    journal->eventRecorded(numberedEvent(2));
    journal->eventRecorded(numberedEvent(3));
    ASSERT_TRUE(journal->waitUntilWritten(Patience));

    const std::vector<Row> before = dataRows(5);
    const std::vector<Row> after = dataRows(6);
    // One row falls before midnight and two after, each in its own day file with its own header.
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(column(before[0], "log_text"), "n1");
    EXPECT_EQ(column(before[0], "wall_time"), "2024-03-05T23:59:59.900+01:00");
    EXPECT_EQ(column(after[0], "log_text"), "n2");
    EXPECT_EQ(column(after[1], "wall_time"), "2024-03-06T00:00:00.100+01:00");
    // journalDirectory gives back the folder the journal was opened on.
    EXPECT_EQ(journal->journalDirectory(), directory().string());
}

// What a day file holds before the journal appends to it, and the rows it should read as.
struct ExistingCase
{
    const char *name;
    std::string before; // after the header row
    // This is how many rows the strict reader sees in before, with a torn line counting as one.
    std::size_t rowsBefore;
};

void PrintTo(const ExistingCase &existing, std::ostream *out) { *out << existing.name; }

class ExistingDayFile : public JournalTest, public ::testing::WithParamInterface<ExistingCase>
{ };

TEST_P(ExistingDayFile, AppendsWithoutSecondHeader)
{
    // The folder and a day file with its header exist before the journal opens.
    fs::create_directories(directory());
    writeFile(dayFile(5), kv::journalHeaderRow() + "\n" + GetParam().before);
    {
        auto journal = open();
        journal->eventRecorded(numberedEvent(42));
    } // the destructor writes what is queued

    // This passes false because a torn earlier line has fewer columns than the header.
    const std::vector<Row> rows = dataRows(5, false);
    ASSERT_EQ(rows.size(), GetParam().rowsBefore + 1);
    // Whatever was torn, the new line stands alone with a full set of columns.
    ASSERT_EQ(rows.back().size(), headerRow().size());
    EXPECT_EQ(column(rows.back(), "log_text"), "n42");
    EXPECT_EQ(column(rows.back(), "record"), "event");
    EXPECT_TRUE(status.messages().empty());
}

// In TornLine the torn text must be ended with a line break before the new line. In
// TornInsideQuotes the journal must also close the open quote, or the strict reader would run the
// new line into the old field.
INSTANTIATE_TEST_SUITE_P(
    Journal, ExistingDayFile,
    ::testing::Values(
        ExistingCase { "HeaderOnly", "", 0 },
        ExistingCase { "CompleteLine",
                       "2024-03-05T09:00:00.000+01:00,event,1,Down,32400.000,09:00:00.00,keyboard,,"
                       ",,,,,,,,,\n",
                       1 },
        // A crash in the middle of a line: it is closed off, the next line stands alone.
        ExistingCase { "TornLine", "2024-03-05T09:00:00.000+01:00,event,1,Do", 1 },
        ExistingCase { "TornInsideQuotes",
                       "2024-03-05T09:00:00.000+01:00,event,1,Down,1.000,\"09,0", 1 }),
    kv::test::CaseName());

// Lanes share the journal folder: each writes its own day files, never the one without a
// lane nor another lane's, across midnight too.
TEST_F(JournalTest, LanesWriteTheirOwnDayFiles)
{
    // This is just before midnight on the 5th, so a record made after the change goes to the 6th.
    date.set(at(5, 23, 59, 59, 900));
    SessionJournalOptions lane3;
    lane3.lane = 3;
    SessionJournalOptions lane4;
    lane4.lane = 4;
    {
        auto third = open(lane3);
        auto fourth = open(lane4);
        // A lane adds -laneN to the day file name.
        EXPECT_EQ(third->currentFilePath(),
                  (directory() / "journal-2024-03-05-lane3.csv").string());
        third->eventRecorded(numberedEvent(3));
        // Lane 4 records only before midnight, so it never gets a file for the 6th.
        fourth->eventRecorded(numberedEvent(4));
        date.set(at(6, 0, 0, 0, 100));
        third->eventRecorded(numberedEvent(33));
        // The test waits on both journals before they close, so each has written everything it
        // took.
        ASSERT_TRUE(third->waitUntilWritten(Patience));
        ASSERT_TRUE(fourth->waitUntilWritten(Patience));
    }
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(directory()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // There are exactly three files: none without a lane, and none for lane 4 on the 6th.
    EXPECT_EQ(
        names,
        (std::vector<std::string> { "journal-2024-03-05-lane3.csv", "journal-2024-03-05-lane4.csv",
                                    "journal-2024-03-06-lane3.csv" }));
    // Each log text is looked for as a whole field between commas, so ",n3," does not match inside
    // the line of n33.
    const auto logTexts = [](const fs::path &file) {
        std::string texts;
        const std::string text = readFile(file);
        for (const std::string name : { "n3", "n4", "n33" }) {
            if (text.find("," + name + ",") != std::string::npos)
                texts += name + " ";
        }
        return texts;
    };
    EXPECT_EQ(logTexts(directory() / "journal-2024-03-05-lane3.csv"), "n3 ");
    EXPECT_EQ(logTexts(directory() / "journal-2024-03-05-lane4.csv"), "n4 ");
    EXPECT_EQ(logTexts(directory() / "journal-2024-03-06-lane3.csv"), "n33 ");
}

TEST_F(JournalTest, SecondRunOfTheDayAppendsToTheSameFile)
{
    // Two journals run one after the other on the same day. The second appends its row after the
    // first one's, and dataRows checks that no second header appears.
    for (int run = 0; run < 2; ++run) {
        auto journal = open();
        journal->eventRecorded(numberedEvent(run));
        ASSERT_TRUE(journal->waitUntilWritten(Patience));
    }
    const std::vector<Row> rows = dataRows(5);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(column(rows[0], "log_text"), "n0");
    EXPECT_EQ(column(rows[1], "log_text"), "n1");
}

TEST_F(JournalTest, ControllerMessagesAndChatterGoInOrderWithTheEvents)
{
    auto journal = open();
    date.set(at(5, 10, 0, 0, 0));
    // Level 1 is written as info and level 3 as error in the note column.
    journal->controllerMessage(1, "listening on /run/user/1000/kv330.sock");
    journal->eventRecorded(event(1, EventKind::Down, EventSource::Controller, 36000.0, "a"));
    date.set(at(5, 10, 0, 0, 500));
    // This adds a chatter row for input 1 with 21 changes, carrying the wall time of the call.
    journal->chatterWarning(1, 21, 36000.5);
    journal->controllerMessage(3, "input device gone: No such device");
    journal->eventRecorded(event(1, EventKind::Up, EventSource::Controller, 36000.6, "b"));
    ASSERT_TRUE(journal->waitUntilWritten(Patience));

    const std::vector<Row> rows = dataRows(5);
    ASSERT_EQ(rows.size(), 5u);
    // Controller messages, chatter and events come out in the order they were called.
    const std::vector<std::string> kinds { "controller", "event", "chatter", "controller",
                                           "event" };
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(column(rows[i], "record"), kinds[i]) << "row " << i;
    EXPECT_EQ(column(rows[0], "note"), "info: listening on /run/user/1000/kv330.sock");
    EXPECT_EQ(column(rows[2], "wall_time"), "2024-03-05T10:00:00.500+01:00");
    EXPECT_EQ(column(rows[2], "input"), "1");
    EXPECT_EQ(column(rows[3], "note"), "error: input device gone: No such device");
    // Every kind of record counts as written.
    EXPECT_EQ(journal->stats().written, 5u);
    EXPECT_TRUE(status.messages().empty());
}

// --- Journals that cannot be written ---------------------------------------------------------

// A fault put in the journal's way on disk, and how it is taken away again.
struct DiskFault
{
    const char *name;
    // make puts the fault in place before the journal opens.
    void (*make)(const fs::path &journalDirectory, const fs::path &dayFile);
    // clear takes the fault away while the journal keeps running.
    void (*clear)(const fs::path &journalDirectory, const fs::path &dayFile);
};

void PrintTo(const DiskFault &fault, std::ostream *out) { *out << fault.name; }

class UnwritableJournal : public JournalTest, public ::testing::WithParamInterface<DiskFault>
{
protected:
    // Its parent may be made a regular file, which even root cannot create directories in.
    fs::path directory() const override { return scratch.path() / "data" / "journal"; }
};

TEST_P(UnwritableJournal, KeepsRecordsReportsOnceAndCatchesUp)
{
    GetParam().make(directory(), dayFile(5));
    SessionJournalOptions options;
    // Short retries let the refused writes repeat many times within the test.
    options.retryInterval = 5ms;
    auto journal = open(options);
    for (int i = 0; i < 5; ++i)
        journal->eventRecorded(numberedEvent(i));
    // The first refusal is reported, and more records then arrive while the journal is failing.
    ASSERT_TRUE(status.waitForCount(1));
    for (int i = 5; i < 10; ++i)
        journal->eventRecorded(numberedEvent(i));
    EXPECT_FALSE(journal->waitUntilWritten(50ms)); // ten retries or so, all refused
    const kv::SessionJournalStats stuck = journal->stats();
    EXPECT_TRUE(stuck.failing);
    // All ten records are kept in memory and none is written.
    EXPECT_EQ(stuck.kept, 10u);
    EXPECT_EQ(stuck.written, 0u);
    // Retries that keep failing do not repeat the message.
    ASSERT_EQ(status.messages().size(), 1u);
    EXPECT_NE(status.messages()[0].find("cannot be written"), std::string::npos);

    // Once the fault is gone, a retry writes everything kept, in order, and a second message
    // reports the recovery.
    GetParam().clear(directory(), dayFile(5));
    ASSERT_TRUE(journal->waitUntilWritten(Patience));
    ASSERT_TRUE(status.waitForCount(2));
    EXPECT_NE(status.messages()[1].find("written again"), std::string::npos);
    const std::vector<Row> rows = dataRows(5);
    ASSERT_EQ(rows.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(column(rows[static_cast<std::size_t>(i)], "log_text"), "n" + std::to_string(i));
    EXPECT_FALSE(journal->stats().failing);
    // There are two messages in all: one for the failure and one for the recovery.
    EXPECT_EQ(status.messages().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Journal, UnwritableJournal,
    ::testing::Values(
        DiskFault {
            "ParentIsARegularFile",
            [](const fs::path &dir, const fs::path &) { writeFile(dir.parent_path(), "x"); },
            [](const fs::path &dir, const fs::path &) { fs::remove(dir.parent_path()); } },
        DiskFault { "DirectoryIsARegularFile",
                    [](const fs::path &dir, const fs::path &) {
                        // The journal folder's parent exists, but the folder itself is a file.
                        fs::create_directories(dir.parent_path());
                        writeFile(dir, "x");
                    },
                    [](const fs::path &dir, const fs::path &) { fs::remove(dir); } },
        DiskFault { "DayFileIsADirectory",
                    [](const fs::path &, const fs::path &file) { fs::create_directories(file); },
                    [](const fs::path &, const fs::path &file) { fs::remove(file); } },
        // Opening a fifo for writing would wait for a reader for ever.
        DiskFault { "DayFileIsAFifo",
                    [](const fs::path &dir, const fs::path &file) {
                        // Here the folder exists, and a fifo takes the day file's place.
                        fs::create_directories(dir);
                        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
                    },
                    [](const fs::path &, const fs::path &file) { fs::remove(file); } }),
    kv::test::CaseName());

TEST_F(JournalTest, RefusedWritesMidSessionResumeInOrderWithoutDuplicates)
{
    // Writes succeed until fault.fail is called, so the day file and the first record are written
    // normally.
    WriteFault fault;
    SessionJournalOptions options;
    options.retryInterval = 2ms;
    options.beforeWrite = fault.seam();
    auto journal = open(options);
    journal->eventRecorded(numberedEvent(0));
    ASSERT_TRUE(journal->waitUntilWritten(Patience));

    // From here on every write is refused with ENOSPC.
    fault.fail(ENOSPC);
    // Attempts are counted in total, so the wait below is measured from this count.
    const int attemptsBefore = fault.attempts();
    for (int i = 1; i < 20; ++i)
        journal->eventRecorded(numberedEvent(i));
    ASSERT_TRUE(status.waitForCount(1));
    // Five more attempts after the refusals began show that the journal keeps retrying.
    ASSERT_TRUE(fault.waitForAttempts(attemptsBefore + 5)); // several retries, each refused
    const kv::SessionJournalStats refused = journal->stats();
    EXPECT_TRUE(refused.failing);
    // Only n0 was written, and the nineteen after it are kept.
    EXPECT_EQ(refused.written, 1u);
    EXPECT_EQ(refused.kept, 19u);
    EXPECT_EQ(status.messages().size(), 1u);
    // The message carries the system's text for the errno that refused the write.
    EXPECT_NE(status.messages()[0].find(std::generic_category().message(ENOSPC)),
              std::string::npos);

    fault.heal();
    ASSERT_TRUE(journal->waitUntilWritten(Patience));
    ASSERT_TRUE(status.waitForCount(2));
    const std::vector<Row> rows = dataRows(5);
    // Exactly twenty rows in call order show that nothing was written twice across the retries.
    ASSERT_EQ(rows.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(column(rows[static_cast<std::size_t>(i)], "log_text"), "n" + std::to_string(i));
    EXPECT_EQ(status.messages().size(), 2u);
}

TEST_F(JournalTest, FullMemoryDropsTheOldestAndSaysSoWhenWritingResumes)
{
    WriteFault fault;
    // Every write is refused from the start.
    fault.fail(EIO);
    SessionJournalOptions options;
    options.retryInterval = 2ms;
    // At most ten records are held, and older ones give way to newer ones.
    options.memoryLimit = 10;
    options.beforeWrite = fault.seam();
    auto journal = open(options);
    for (int i = 0; i < 25; ++i) {
        // Each record gets its own millisecond, so the note's wall time shows which record it
        // stands in for.
        date.set(at(5, 10, 0, 0, i));
        journal->eventRecorded(numberedEvent(i));
    }
    ASSERT_TRUE(status.waitForCount(1));
    const kv::SessionJournalStats full = journal->stats();
    // Of the 25 records, the newest 10 are kept and the oldest 15 are dropped.
    EXPECT_EQ(full.kept, 10u);
    EXPECT_EQ(full.dropped, 15u);

    fault.heal();
    ASSERT_TRUE(journal->waitUntilWritten(Patience));
    const std::vector<Row> rows = dataRows(5);
    ASSERT_EQ(rows.size(), 11u);
    // The first row after recovery is a note counting the dropped records, written before the kept
    // ones.
    EXPECT_EQ(column(rows[0], "record"), "note");
    EXPECT_EQ(column(rows[0], "wall_time"), "2024-03-05T10:00:00.014+01:00"); // newest dropped
    EXPECT_EQ(column(rows[0], "note"),
              "15 records were dropped: the journal could not be written and its memory was full");
    // The kept records are n15 to n24, in order.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(column(rows[static_cast<std::size_t>(i) + 1], "log_text"),
                  "n" + std::to_string(i + 15));
    // The note is not counted as written; only the ten records are.
    EXPECT_EQ(journal->stats().written, 10u);
}

// Holds the writer in its first write until opened (or until it gives up), and counts
// the writes.
class WriteGate
{
public:
    std::function<int(const std::string &)> seam()
    {
        // The first call blocks the writer until open() or Patience. Later calls pass at once,
        // because m_open stays set.
        return [this](const std::string &) {
            std::unique_lock lock(m_mutex);
            ++m_writes;
            m_writing.notify_all();
            // Running out of Patience means open() never came, which a test reads as a callback
            // having been held up.
            if (!m_opened.wait_for(lock, Patience, [this] { return m_open; }))
                m_gaveUp = true;
            // Only the first write gets the chosen outcome, and every later one returns 0.
            return m_writes == 1 ? m_firstOutcome : 0;
        };
    }
    // Lets the writes go on; the held one ends with `firstOutcome` (an errno refuses it).
    void open(int firstOutcome = 0)
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
            m_firstOutcome = firstOutcome;
        }
        // The notify comes after the lock is released, so the woken writer does not wait for the
        // lock.
        m_opened.notify_all();
    }
    // Until the writer has begun its first write.
    bool waitUntilWriting()
    {
        std::unique_lock lock(m_mutex);
        // Returns true once any write has begun.
        return m_writing.wait_for(lock, Patience, [this] { return m_writes > 0; });
    }
    bool gaveUp() const
    {
        std::lock_guard lock(m_mutex);
        return m_gaveUp;
    }
    int writes() const
    {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_opened;
    std::condition_variable m_writing;
    bool m_open = false;
    bool m_gaveUp = false;
    int m_writes = 0;
    int m_firstOutcome = 0;
};

TEST_F(JournalTest, CallbacksReturnWhileTheWriterIsStuck)
{
    WriteGate gate;
    SessionJournalOptions options;
    options.beforeWrite = gate.seam();
    auto journal = open(options);
    // These are 1001 calls while nothing can be written. If any of them waited for the writer, the
    // gate would never open in time and gaveUp would be set.
    for (int i = 0; i < 1000; ++i)
        journal->eventRecorded(numberedEvent(i));
    journal->differentialEvaluated(takeover(1.0, 1.5, std::nullopt));
    // Nothing is in the file while the first write is held.
    EXPECT_EQ(journal->stats().written, 0u);
    gate.open();
    ASSERT_TRUE(journal->waitUntilWritten(Patience));
    EXPECT_FALSE(gate.gaveUp()) << "a callback waited for the writer";
    // All 1000 events and the differential are written once the gate opens.
    EXPECT_EQ(journal->stats().written, 1001u);
}

// Records queued during a write go to the disk together (one write, one sync), but no write
// carries more than MaxBatchRecords of them: what a crash can catch on its way is bounded.
TEST_F(JournalTest, RecordsQueuedDuringAWriteGoToTheDiskTogetherInBoundedBatches)
{
    // The batch size is taken from the journal itself, so the test follows any change to it.
    constexpr int Batch = int(SessionJournal::MaxBatchRecords);
    // The second count is three full batches plus 100, so it needs more than one batch.
    for (const int records : { 1001, 3 * Batch + 100 }) {
        SCOPED_TRACE(records);
        // Each run starts with no day file, so the header is written again and counted.
        fs::remove_all(directory());
        WriteGate gate;
        SessionJournalOptions options;
        options.beforeWrite = gate.seam();
        auto journal = open(options);
        journal->eventRecorded(numberedEvent(0));
        // The writer is now held in its first write.
        ASSERT_TRUE(gate.waitUntilWriting());
        // The first record's write is under way; the rest queue up meanwhile.
        for (int i = 1; i < records; ++i)
            journal->eventRecorded(numberedEvent(i));
        gate.open();
        ASSERT_TRUE(journal->waitUntilWritten(Patience));
        // The new day file's header, the first record, then the rest in whole batches.
        EXPECT_EQ(gate.writes(), 2 + (records - 1 + Batch - 1) / Batch);
        const std::vector<Row> rows = dataRows(5);
        ASSERT_EQ(rows.size(), std::size_t(records));
        EXPECT_EQ(column(rows.back(), "log_text"), "n" + std::to_string(records - 1));
    }
}

// A flood outruns the disk: beyond the backlog bound the journal says it falls behind, so
// the controller's source waits, and stops saying so once written.
TEST_F(JournalTest, FallsBehindBeyondTheBacklogWhileTheDiskIsSlow)
{
    constexpr int Backlog = int(SessionJournal::BacklogRecords);
    WriteGate gate;
    SessionJournalOptions options;
    options.beforeWrite = gate.seam();
    auto journal = open(options);
    journal->eventRecorded(numberedEvent(0));
    ASSERT_TRUE(gate.waitUntilWriting());
    // The one being written counts: it is not in the file yet.
    for (int i = 1; i < Backlog; ++i)
        journal->eventRecorded(numberedEvent(i));
    EXPECT_FALSE(journal->fallingBehind()); // the bound itself is not behind
    // One more makes Backlog + 1 records not yet in the file, counting the held one, which is past
    // the bound.
    journal->eventRecorded(numberedEvent(Backlog));
    EXPECT_TRUE(journal->fallingBehind());
    gate.open();
    ASSERT_TRUE(journal->waitUntilWritten(Patience));
    // Once everything is written, the journal is no longer behind.
    EXPECT_FALSE(journal->fallingBehind());
    // written is Backlog + 1, for records 0 to Backlog.
    EXPECT_EQ(journal->stats().written, std::uint64_t(Backlog + 1));
}

// A disk that refuses never holds up measuring: the records are kept (or dropped at the
// memory bound) instead.
TEST_F(JournalTest, NeverFallsBehindWhileTheDiskRefuses)
{
    WriteFault fault;
    fault.fail(EIO);
    SessionJournalOptions options;
    options.retryInterval = 2ms;
    options.beforeWrite = fault.seam();
    auto journal = open(options);
    // Backlog + 1 records would make a journal that is only slow fall behind.
    for (int i = 0; i <= int(SessionJournal::BacklogRecords); ++i)
        journal->eventRecorded(numberedEvent(i));
    ASSERT_TRUE(status.waitForCount(1));
    EXPECT_TRUE(journal->stats().failing);
    // More records are kept than the backlog bound, yet fallingBehind stays false while the disk
    // refuses.
    EXPECT_GT(journal->stats().kept, SessionJournal::BacklogRecords);
    EXPECT_FALSE(journal->fallingBehind());
}

TEST_F(JournalTest, InputFasterThanTheDiskIsNamedAsTheCauseOfDroppedRecords)
{
    WriteGate gate;
    SessionJournalOptions options;
    // Ten records fit in memory, the held one among them.
    options.memoryLimit = 10;
    options.beforeWrite = gate.seam();
    auto journal = open(options);
    journal->eventRecorded(numberedEvent(0));
    ASSERT_TRUE(gate.waitUntilWriting());
    // 25 records queue behind the held n0, which still counts against the limit, so 16 are dropped
    // meanwhile. Once n0 is written, one of those is no longer counted as lost, leaving the 15 the
    // message names.
    for (int i = 1; i <= 25; ++i)
        journal->eventRecorded(numberedEvent(i));
    gate.open();
    ASSERT_TRUE(journal->waitUntilWritten(Patience));
    ASSERT_TRUE(status.waitForCount(1));
    // Writes succeed here, so the cause named is the input rate, not a refused write.
    const std::string cause = "records were dropped: input faster than it can be stored";
    EXPECT_NE(status.messages()[0].find("15 " + cause), std::string::npos) << status.messages()[0];
    bool noted = false;
    for (const Row &row : dataRows(5))
        noted = noted || column(row, "note") == "15 " + cause;
    EXPECT_TRUE(noted);
    // Dropping records for speed does not mark the journal as failing.
    EXPECT_FALSE(journal->stats().failing);
}

// A write held on its way to the disk while more records queue up behind it, then written or
// refused: the file holds every record kept, once and in order, and only those dropped for
// memory are missing (those dropped while on their way are in the file when the write worked).
struct HeldWriteCase
{
    const char *name;
    int outcome; // of the held write: 0, or the errno that refuses it
    // This is the number of records held at once, counting the one being written.
    std::size_t memoryLimit;
    std::uint64_t dropped; // in the end
    std::vector<std::string> lines; // log_text of each row, or the text of a note
};

void PrintTo(const HeldWriteCase &held, std::ostream *out) { *out << held.name; }

class HeldWrite : public JournalTest, public ::testing::WithParamInterface<HeldWriteCase>
{ };

TEST_P(HeldWrite, KeepsOrderAndCountsWhatWasDropped)
{
    const HeldWriteCase &held = GetParam();
    WriteGate gate;
    SessionJournalOptions options;
    options.retryInterval = 2ms;
    options.memoryLimit = held.memoryLimit;
    options.beforeWrite = gate.seam();
    auto journal = open(options);
    journal->eventRecorded(numberedEvent(0));
    ASSERT_TRUE(gate.waitUntilWriting());
    // Seven more records queue behind n0, making eight in all.
    for (int i = 1; i <= 7; ++i)
        journal->eventRecorded(numberedEvent(i));
    const kv::SessionJournalStats meanwhile = journal->stats();
    // n0 counts among the kept while its write is held, so the limit caps all eight.
    EXPECT_EQ(meanwhile.kept, std::min<std::uint64_t>(8, held.memoryLimit));
    EXPECT_EQ(meanwhile.dropped, 8 - meanwhile.kept);
    EXPECT_EQ(meanwhile.written, 0u);

    // The held write now succeeds or fails with the case's errno, and the writes after it succeed.
    gate.open(held.outcome);
    ASSERT_TRUE(journal->waitUntilWritten(Patience));
    std::vector<std::string> lines;
    // Each row is named by its log text, or by its note text for a note row.
    for (const Row &row : dataRows(5))
        lines.push_back(column(row, "record") == "note" ? column(row, "note")
                                                        : column(row, "log_text"));
    EXPECT_EQ(lines, held.lines);
    const kv::SessionJournalStats after = journal->stats();
    EXPECT_EQ(after.dropped, held.dropped);
    // Every record not dropped ends up written, and nothing stays kept.
    EXPECT_EQ(after.written, 8 - held.dropped);
    EXPECT_EQ(after.kept, 0u);
}

// Refused keeps all eight and writes n0 on the retry. RefusedWithMemoryFull loses n0 to n2 and
// puts the note first. WrittenWithMemoryFull writes n0, so only n1 and n2 are lost and the note
// follows n0.
INSTANTIATE_TEST_SUITE_P(
    Journal, HeldWrite,
    ::testing::Values(
        HeldWriteCase {
            "Refused", EIO, 100, 0, { "n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7" } },
        HeldWriteCase { "RefusedWithMemoryFull",
                        EIO,
                        5,
                        3,
                        { "3 records were dropped: the journal could not be written and its "
                          "memory was full",
                          "n3", "n4", "n5", "n6", "n7" } },
        HeldWriteCase { "WrittenWithMemoryFull",
                        0,
                        5,
                        2,
                        { "n0", "2 records were dropped: input faster than it can be stored", "n3",
                          "n4", "n5", "n6", "n7" } }),
    kv::test::CaseName());

// Whoever waits for a record in the file is told once it is there, and never before.
TEST_F(JournalTest, WrittenListenerHearsOfRecordsOnceTheyAreInTheFile)
{
    WriteGate gate;
    SessionJournalOptions options;
    options.beforeWrite = gate.seam();
    auto journal = open(options);
    std::mutex mutex;
    std::condition_variable told;
    std::vector<std::pair<std::uint64_t, std::size_t>> heard; // written below, rows in the file
    // The listener gets how many sequences are now in the file. It reads the file at that moment
    // to check the rows are already there.
    journal->setWrittenListener([&](std::uint64_t below) {
        // Minus one for the header.
        const std::size_t rows = parseCsv(readFile(dayFile(5))).size() - 1;
        std::lock_guard lock(mutex);
        heard.emplace_back(below, rows);
        told.notify_all();
    });
    // Sequence numbers start at 0 and advance by one per record.
    EXPECT_EQ(journal->nextSequence(), 0u);
    journal->eventRecorded(numberedEvent(0));
    ASSERT_TRUE(gate.waitUntilWriting());
    for (int i = 1; i < 5; ++i)
        journal->eventRecorded(numberedEvent(i));
    // Five records have been taken and none written, so nothing has been heard yet.
    EXPECT_EQ(journal->nextSequence(), 5u);
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(heard.empty());
    }
    gate.open();
    std::unique_lock lock(mutex);
    ASSERT_TRUE(
        told.wait_for(lock, Patience, [&] { return !heard.empty() && heard.back().first == 5; }));
    for (const auto &[below, rows] : heard)
        EXPECT_GE(rows, below);
    EXPECT_EQ(heard.front().first, 1u); // the held record alone, then the rest together
}

// --- Writer thread --------------------------------------------------------------------------

TEST_F(JournalTest, TortureSlowAndFlakyWriterKeepsOrderAndLosesNothing)
{
    constexpr int Records = 3000;
    // This is atomic because the journal's writer calls the lambda while the test thread reads
    // nothing else from it.
    std::atomic<int> calls { 0 };
    SessionJournalOptions options;
    options.retryInterval = 1ms;
    options.beforeWrite = [&](const std::string &) {
        const int call = ++calls;
        // A short sleep per write lets records pile up between writes.
        std::this_thread::sleep_for(20us);
        return call % 2 == 1 ? EIO : 0; // every other write is refused, the first one too
    };
    auto journal = open(options);
    // Every third call is a differential and the rest are events, all in one order that the file
    // must keep.
    for (int i = 0; i < Records; ++i) {
        if (i % 3 == 2)
            journal->differentialEvaluated(takeover(i, i + 0.5, std::nullopt));
        else
            journal->eventRecorded(numberedEvent(i));
    }
    // Four times Patience allows for the many retried writes.
    ASSERT_TRUE(journal->waitUntilWritten(Patience * 4));
    const std::vector<Row> rows = dataRows(5);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(Records));
    for (int i = 0; i < Records; ++i) {
        const Row &row = rows[static_cast<std::size_t>(i)];
        if (i % 3 == 2)
            ASSERT_EQ(column(row, "first_time"), std::to_string(i) + ".000") << "row " << i;
        else
            ASSERT_EQ(column(row, "log_text"), "n" + std::to_string(i)) << "row " << i;
    }
    const kv::SessionJournalStats stats = journal->stats();
    // Every refusal is retried until it succeeds, so nothing is lost.
    EXPECT_EQ(stats.dropped, 0u);
    EXPECT_EQ(stats.written, static_cast<std::uint64_t>(Records));
    // Every refusal is one episode: reported once, then recovered once (the recovery message
    // may trail the last line by a moment).
    std::vector<std::string> messages = status.messages();
    // An odd count means the last recovery message has not arrived yet, and waiting for one more
    // makes the pairs even.
    if (messages.size() % 2 != 0) {
        ASSERT_TRUE(status.waitForCount(messages.size() + 1));
        messages = status.messages();
    }
    EXPECT_GT(messages.size(), 0u);
    EXPECT_EQ(messages.size() % 2, 0u);
    for (std::size_t i = 0; i < messages.size(); ++i)
        EXPECT_NE(messages[i].find(i % 2 == 0 ? "cannot be written" : "written again"),
                  std::string::npos);
}

TEST_F(JournalTest, DestructorWritesTheQueueBeforeReturning)
{
    SessionJournalOptions options;
    // The writer is slowed, so the destructor has records still queued to write before it returns.
    options.beforeWrite = [](const std::string &) {
        std::this_thread::sleep_for(200us);
        return 0;
    };
    {
        auto journal = open(options);
        for (int i = 0; i < 500; ++i)
            journal->eventRecorded(numberedEvent(i));
    }
    const std::vector<Row> rows = dataRows(5);
    ASSERT_EQ(rows.size(), 500u);
    EXPECT_EQ(column(rows.back(), "log_text"), "n499");
    // Waiting out a slow writer is not a failure and is not reported.
    EXPECT_TRUE(status.messages().empty());
}

TEST_F(JournalTest, DestructorGivesUpOnAnUnwritableJournalAndSaysWhatIsLost)
{
    // A regular file named blocker means the journal folder below it can never be created.
    writeFile(scratch.path() / "blocker", "x");
    SessionJournalOptions options;
    options.retryInterval = 1h; // the destructor must not wait for the next retry
    options.closeBound = 1h; // nor for the bound: a refused write ends the closing at once
    options.localDateTime = date.source();
    {
        // The journal is opened directly under the blocker with the fake date, because open()
        // always uses the fixture's folder.
        SessionJournal journal((scratch.path() / "blocker" / "journal").string(), status.callback(),
                               options);
        for (int i = 0; i < 3; ++i)
            journal.eventRecorded(numberedEvent(i));
        // The failure is reported before the journal is destroyed.
        ASSERT_TRUE(status.waitForCount(1));
    }
    const std::vector<std::string> messages = status.messages();
    // There are two messages: the failure, then the destructor's account of what it could not
    // write.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[1].find("3 records not written"), std::string::npos) << messages[1];
}

// What a closing journal could not write is told by close() and written first by the next
// journal on the folder, so the gap is in the journal itself.
TEST_F(JournalTest, WhatCouldNotBeWrittenAtCloseIsTheNextRunsFirstNote)
{
    WriteFault fault;
    fault.fail(ENOSPC);
    SessionJournalOptions options;
    // With the retries an hour apart, the closing cannot wait for a retry to succeed.
    options.retryInterval = 1h;
    options.closeBound = 1h; // a refused write ends the closing at once
    options.beforeWrite = fault.seam();
    auto journal = open(options);
    for (int i = 0; i < 3; ++i)
        journal->eventRecorded(numberedEvent(i));
    ASSERT_TRUE(status.waitForCount(1));
    // close reports how many records it could not write, together with the system's error text.
    const std::string problem = journal->close();
    EXPECT_NE(problem.find("3 records not written"), std::string::npos) << problem;
    EXPECT_NE(problem.find(kv::errorText(ENOSPC)), std::string::npos) << problem;
    // A second close returns the same text.
    EXPECT_EQ(journal->close(), problem);
    // The first journal is gone, and its loss is to be carried by the next one.
    journal.reset();

    // The next run starts at 11:00, while the note names 10:00, the time the first run closed.
    date.set(at(5, 11, 0, 0, 0));
    // This journal has default options, so its writes succeed.
    auto next = open();
    next->eventRecorded(numberedEvent(7));
    // An empty string means everything was written.
    EXPECT_EQ(next->close(), "");
    const std::vector<Row> rows = dataRows(5);
    ASSERT_EQ(rows.size(), 2u);
    // The carried note comes first, before this run's own record.
    EXPECT_EQ(column(rows[0], "record"), "note");
    EXPECT_EQ(column(rows[0], "note"),
              "The run that ended at 2024-03-05T10:00:00.000+01:00 closed its journal with 3 "
              "records not written ("
                  + kv::errorText(dayFile(5).string(), ENOSPC) + ").");
    EXPECT_EQ(column(rows[1], "log_text"), "n7");
    // Told once: a third run has nothing to carry.
    next.reset();
    EXPECT_EQ(dataRows(5).size(), 2u);
    open().reset();
    EXPECT_EQ(dataRows(5).size(), 2u);
}

// The program's own notes go in order with the records.
TEST_F(JournalTest, NotesOfTheProgramGoInOrder)
{
    auto journal = open();
    journal->eventRecorded(numberedEvent(1));
    // A note is queued like any record, so it lands between n1 and n2.
    journal->note("12 reports came after the stop and were not recorded");
    journal->eventRecorded(numberedEvent(2));
    // close writes what is queued and returns an empty string when everything went in.
    EXPECT_EQ(journal->close(), "");
    const std::vector<Row> rows = dataRows(5);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(column(rows[1], "record"), "note");
    EXPECT_EQ(column(rows[1], "note"), "12 reports came after the stop and were not recorded");
    EXPECT_EQ(column(rows[2], "log_text"), "n2");
}

} // namespace
