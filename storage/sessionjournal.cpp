// SessionJournal: the record queue, the CSV lines and the writer thread with its daily files.
#include "storage/sessionjournal.h"

#include "base/errortext.h"
#include "base/lane.h"
#include "base/readfile.h"
#include "base/uniquefd.h"
#include "base/writeall.h"
#include "core/paddednumber.h"
#include "storage/directorysync.h"
#include "storage/journalcolumns.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kv {

namespace {

// Lines gathered into one write() while the destructor empties the queue.
// Notes a closing journal could not write, for the next run: beside the day files, under a
// name no day file has. Kept small: a run adds one line.
std::string carriedNotesFileName(int lane)
{
    return laneFileName("journal-carried-notes", ".txt", lane);
}
constexpr std::size_t CarriedNotesLimit = 64 * 1024;
// How far back a torn last line is examined for an open quote.
constexpr off_t TornLineScanBytes = 64 * 1024;
// Room reserved per record when a batch's lines are made; an event line is about this long.
constexpr std::size_t TypicalLineBytes = 96;

std::string typeName(InputType type)
{
    const std::string_view name = deviceKindName(type);
    return name.empty() ? std::to_string(type) : std::string(name);
}

std::string slotName(const SlotRef &slot)
{
    std::string name = slot.kind == SlotKind::UpTime ? "UpTime[" : "DownBurstStart[";
    name += std::to_string(slot.input);
    name += ']';
    return name;
}

std::string levelName(int level)
{
    switch (level) {
    case 0:
        return "debug";
    case 1:
        return "info";
    case 2:
        return "warning";
    case 3:
        return "error";
    default:
        return "level " + std::to_string(level);
    }
}

void appendIsoLocal(std::string &text, const LocalDateTime &reading)
{
    appendPadded(text, reading.year, 4);
    text += '-';
    appendPadded(text, reading.month, 2);
    text += '-';
    appendPadded(text, reading.day, 2);
    text += 'T';
    appendPadded(text, reading.hour, 2);
    text += ':';
    appendPadded(text, reading.minute, 2);
    text += ':';
    appendPadded(text, reading.second, 2);
    text += '.';
    appendPadded(text, reading.millisecond, 3);
    const int offset = reading.utcOffsetMinutes;
    text += offset < 0 ? '-' : '+';
    appendPadded(text, std::abs(offset) / 60, 2);
    text += ':';
    appendPadded(text, std::abs(offset) % 60, 2);
}

void fillNoteLine(JournalLine &line, const LocalDateTime &wall, std::string_view note)
{
    line.clear();
    appendIsoLocal(line[JournalColumn::WallTime], wall);
    line[JournalColumn::Record] = "note";
    line[JournalColumn::Note] = note;
}

std::string noteLine(const LocalDateTime &wall, std::string_view note)
{
    JournalLine line;
    fillNoteLine(line, wall, note);
    return line.joined();
}

bool sameDay(const LocalDateTime &a, const LocalDateTime &b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

int writeRetrying(int fd, std::string_view bytes, ssize_t &written)
{
    do {
        written = ::write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0)
        return errno;
    // A short write is the disk filling up part way through the line.
    return static_cast<std::size_t>(written) == bytes.size() ? 0 : ENOSPC;
}

} // namespace

std::string journalFileName(const LocalDateTime &date, int lane)
{
    std::string name = "journal-";
    appendPadded(name, date.year, 4);
    name += '-';
    appendPadded(name, date.month, 2);
    name += '-';
    appendPadded(name, date.day, 2);
    name += laneSuffix(lane);
    name += ".csv";
    return name;
}

std::string formatIsoLocal(const LocalDateTime &reading)
{
    std::string text;
    text.reserve(32);
    appendIsoLocal(text, reading);
    return text;
}

std::string journalHeaderRow()
{
    std::string row;
    for (const std::string_view name : JournalColumnNames) {
        if (!row.empty())
            row += ',';
        row += name;
    }
    return row;
}

std::string SessionJournal::formatRecordLine(const Record &record)
{
    JournalLine line;
    fillRecordLine(line, record);
    return line.joined();
}

void SessionJournal::fillRecordLine(JournalLine &line, const Record &record)
{
    using Column = JournalColumn;
    if (record.kind == Record::Kind::Note) {
        fillNoteLine(line, record.wall, record.text);
        return;
    }
    line.clear();
    appendIsoLocal(line[Column::WallTime], record.wall);
    switch (record.kind) {
    case Record::Kind::Label:
        line[Column::Record] = "label";
        line[Column::Note] = record.text;
        break;
    case Record::Kind::Controller:
        line[Column::Record] = "controller";
        line[Column::Note] = levelName(record.level) + ": " + record.text;
        break;
    case Record::Kind::Chatter:
        line[Column::Record] = "chatter";
        line[Column::Input] = std::to_string(record.input);
        line.setSeconds(Column::ClockTime, record.clockTime);
        line[Column::Source] = "controller";
        line[Column::Note]
            = std::to_string(record.changes) + " changes within 1 s: check the contact or cable";
        break;
    case Record::Kind::Event:
        line[Column::Record] = "event";
        line[Column::Input] = std::to_string(record.input);
        line[Column::Edge] = record.edge == EventKind::Down ? "Down" : "Up";
        line.setSeconds(Column::ClockTime, record.clockTime);
        line[Column::LogText] = record.text;
        line[Column::Source] = record.source == EventSource::Controller ? "controller" : "keyboard";
        break;
    case Record::Kind::Differential:
        line[Column::Record] = "differential";
        line[Column::Input1Type] = typeName(record.input1Type);
        line[Column::Input2Type] = typeName(record.input2Type);
        line.setSeconds(Column::D, record.d);
        line[Column::Size] = record.shown ? "shown" : "ignored";
        if (record.shown) {
            line[Column::Verdict] = record.verdict == Verdict::Acceptable ? "Acceptable" : "Early";
            line[Column::ReadoutText] = record.text;
        }
        if (record.hasRule) {
            line[Column::FirstSlot] = slotName(record.rule.first);
            line.setSeconds(Column::FirstTime, record.firstTime);
            line[Column::SecondSlot] = slotName(record.rule.second);
            line.setSeconds(Column::SecondTime, record.secondTime);
        }
        break;
    case Record::Kind::Note:
        break;
    }
}

// The open day file, used by the writer thread only.
class SessionJournal::FileWriter final
{
public:
    FileWriter(std::string directory, int lane, std::function<int(const std::string &)> beforeWrite)
        : m_directory(std::move(directory))
        , m_lane(lane)
        , m_beforeWrite(std::move(beforeWrite))
    {
    }
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    // Appends complete lines to the file of the date's day; 0 or the errno that refused it.
    int append(const LocalDateTime &date, std::string_view lines)
    {
        if (const int error = open(date))
            return error;
        return writeSynced(lines);
    }

    // Where the last failure happened (a file or the directory).
    const std::string &failedPath() const { return m_failedPath; }

private:
    int fail(int error, std::string path)
    {
        m_failedPath = std::move(path);
        return error;
    }

    int open(const LocalDateTime &date)
    {
        if (m_fd && sameDay(date, m_date))
            return 0;
        m_fd.reset();
        std::error_code made;
        fs::create_directories(m_directory, made);
        std::error_code probed;
        if (!fs::is_directory(m_directory, probed))
            return fail(made ? made.value() : ENOTDIR, m_directory);

        const std::string path = (fs::path(m_directory) / journalFileName(date, m_lane)).string();
        // O_NONBLOCK: a fifo in the file's place must not hang the writer; only regular
        // files are accepted below.
        constexpr int flags = O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK;
        bool created = true;
        UniqueFd fd(::open(path.c_str(), flags | O_CREAT | O_EXCL, 0644));
        if (!fd && errno == EEXIST) {
            created = false;
            fd.reset(::open(path.c_str(), flags));
        }
        if (!fd)
            return fail(errno, path);
        struct stat status
        { };
        if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
            return fail(EINVAL, path);
        m_fd = std::move(fd);
        m_date = date;
        m_path = path;
        m_size = status.st_size;
        // The new file's name must survive a power cut as well as its lines.
        if (created)
            syncDirectory(m_directory);
        if (m_size == 0)
            return writeSynced(journalHeaderRow() + "\n");
        return closeTornLine();
    }

    // A crash part way through a line leaves it without its line break, possibly inside an
    // open quote; close both so the next line stands on its own.
    int closeTornLine()
    {
        char last = '\n';
        if (::pread(m_fd.get(), &last, 1, m_size - 1) != 1)
            return failAndClose(errno ? errno : EIO);
        if (last == '\n')
            return 0;
        const off_t start = std::max<off_t>(0, m_size - TornLineScanBytes);
        std::string tail(static_cast<std::size_t>(m_size - start), '\0');
        const ssize_t got = ::pread(m_fd.get(), tail.data(), tail.size(), start);
        if (got < 0)
            return failAndClose(errno);
        tail.resize(static_cast<std::size_t>(got));
        const std::size_t lineStart = tail.rfind('\n');
        const std::string_view torn = lineStart == std::string::npos
            ? std::string_view(tail)
            : std::string_view(tail).substr(lineStart + 1);
        const bool openQuote = std::count(torn.begin(), torn.end(), '"') % 2 != 0;
        return writeSynced(openQuote ? "\"\n" : "\n");
    }

    int writeSynced(std::string_view bytes)
    {
        if (m_beforeWrite) {
            if (const int error = m_beforeWrite(m_path))
                return failAndClose(error);
        }
        ssize_t written = 0;
        if (const int error = writeRetrying(m_fd.get(), bytes, written))
            return undoAndClose(error);
        if (::fdatasync(m_fd.get()) != 0)
            return undoAndClose(errno);
        m_size += written;
        return 0;
    }

    // Takes a partly written or unsynced line back out, so the retry writes it whole and once.
    int undoAndClose(int error)
    {
        if (::ftruncate(m_fd.get(), m_size) == 0)
            ::fdatasync(m_fd.get());
        return failAndClose(error);
    }

    int failAndClose(int error)
    {
        m_failedPath = m_path;
        m_fd.reset();
        return error;
    }

    const std::string m_directory;
    const int m_lane;
    const std::function<int(const std::string &)> m_beforeWrite;
    UniqueFd m_fd;
    LocalDateTime m_date;
    std::string m_path;
    off_t m_size = 0;
    std::string m_failedPath;
};

namespace {

SessionJournalOptions withDefaults(SessionJournalOptions options)
{
    if (!options.localDateTime)
        options.localDateTime
            = [local = std::make_shared<LocalTimeCache>()] { return local->at(systemRealTime()); };
    options.memoryLimit = std::max<std::size_t>(1, options.memoryLimit);
    return options;
}

} // namespace

SessionJournal::SessionJournal(std::string directory, StatusCallback status,
                               SessionJournalOptions options)
    : m_directory(std::move(directory))
    , m_status(std::move(status))
    , m_options(withDefaults(std::move(options)))
{
    takeCarriedNotes();
    try {
        m_writer = std::thread(&SessionJournal::writerMain, this);
    } catch (const std::system_error &error) {
        // Measuring goes on without a journal; records just stay queued up to the limit.
        m_failing = true;
        reportStatus(std::string("The journal cannot be written: its writer did not start (")
                     + error.what() + ").");
    }
}

SessionJournal::~SessionJournal() { close(); }

std::string SessionJournal::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_writer.joinable())
        m_writer.join();
    std::lock_guard lock(m_mutex);
    return m_closingProblem;
}

void SessionJournal::note(std::string text)
{
    try {
        Record record;
        record.kind = Record::Kind::Note;
        record.wall = m_options.localDateTime();
        record.text = std::move(text);
        enqueue(std::move(record));
    } catch (...) {
        // Out of memory while copying: nothing may reach the window thread.
    }
}

bool SessionJournal::appendCarriedNote(const std::string &text) const
{
    std::error_code ignored;
    fs::create_directories(m_directory, ignored);
    const std::string path
        = (fs::path(m_directory) / carriedNotesFileName(m_options.lane)).string();
    const UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd)
        return false;
    return writeAll(fd.get(), text + '\n') == 0 && ::fdatasync(fd.get()) == 0;
}

void SessionJournal::takeCarriedNotes()
{
    const fs::path path = fs::path(m_directory) / carriedNotesFileName(m_options.lane);
    std::string text;
    if (!readWholeFile(path.string(), text, { .limit = CarriedNotesLimit, .followLinks = false })
             .ok())
        return;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            note(text.substr(start, end - start));
        start = end + 1;
    }
    // Queued now, so a journal that cannot write them carries them on again when it closes.
    std::error_code ignored;
    fs::remove(path, ignored);
}

void SessionJournal::eventRecorded(const RecordedEvent &event)
{
    try {
        Record record;
        record.kind = Record::Kind::Event;
        record.wall = m_options.localDateTime();
        record.input = event.input;
        record.edge = event.kind;
        record.source = event.source;
        record.clockTime = event.clockTime;
        record.text = event.logText;
        enqueue(std::move(record));
    } catch (...) {
        // Out of memory while copying: nothing may reach the measurement path.
    }
}

void SessionJournal::differentialEvaluated(const EvaluatedDifferential &differential)
{
    try {
        Record record;
        record.kind = Record::Kind::Differential;
        record.wall = m_options.localDateTime();
        record.input1Type = differential.input1Type;
        record.input2Type = differential.input2Type;
        record.d = differential.d;
        record.shown = differential.shown.has_value();
        if (differential.shown) {
            record.verdict = differential.shown->verdict;
            record.text = differential.shown->text;
        }
        record.hasRule = differential.rule.has_value();
        if (differential.rule)
            record.rule = *differential.rule;
        record.firstTime = differential.firstTime;
        record.secondTime = differential.secondTime;
        if (m_differentialListener)
            m_differentialListener(formatRecordLine(record));
        enqueue(std::move(record));
    } catch (...) {
        // Out of memory while copying: nothing may reach the measurement path.
    }
}

void SessionJournal::controllerMessage(int level, std::string text)
{
    try {
        Record record;
        record.kind = Record::Kind::Controller;
        record.wall = m_options.localDateTime();
        record.level = level;
        record.text = std::move(text);
        enqueue(std::move(record));
    } catch (...) {
        // Out of memory while copying: nothing may reach the window thread.
    }
}

void SessionJournal::chatterWarning(int input, int changes, double clockTime)
{
    try {
        Record record;
        record.kind = Record::Kind::Chatter;
        record.wall = m_options.localDateTime();
        record.input = input;
        record.changes = changes;
        record.clockTime = clockTime;
        enqueue(std::move(record));
    } catch (...) {
        // Out of memory while copying: nothing may reach the window thread.
    }
}

void SessionJournal::appendLabels(const MeasurementKey &measurement,
                                  const MeasurementLabels &labels)
{
    try {
        Record record;
        record.kind = Record::Kind::Label;
        record.wall = m_options.localDateTime();
        record.text = labelRecordText(measurement, labels);
        enqueue(std::move(record));
    } catch (...) {
        // Out of memory while copying: nothing may reach the window thread.
    }
}

void SessionJournal::enqueue(Record &&record) noexcept
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        record.sequence = m_nextSequence++;
        try {
            if (keptRecords() >= m_options.memoryLimit) {
                // The oldest kept record goes, even one on its way to the disk.
                if (m_writingDropped < m_writing.size()) {
                    m_lastDroppedWall = m_writing[m_writingDropped].wall;
                    ++m_writingDropped;
                } else {
                    m_lastDroppedWall = m_queue.front().wall;
                    m_queue.pop_front();
                }
                ++m_droppedUnnoted;
                ++m_droppedTotal;
            }
            m_queue.push_back(std::move(record));
        } catch (...) {
            m_lastDroppedWall = record.wall;
            ++m_droppedUnnoted;
            ++m_droppedTotal;
        }
        wake = m_writerWaiting;
    }
    // Waking only a sleeping writer keeps the futex call off the window thread while the
    // writer is busy anyway.
    if (wake)
        m_wake.notify_one();
}

std::string SessionJournal::currentFilePath() const
{
    return (fs::path(m_directory) / journalFileName(m_options.localDateTime(), m_options.lane))
        .string();
}

bool SessionJournal::fallingBehind() const
{
    std::lock_guard lock(m_mutex);
    return !m_failing && !m_stopping
        && keptRecords() > std::min(BacklogRecords, m_options.memoryLimit / 2);
}

SessionJournalStats SessionJournal::stats() const
{
    std::lock_guard lock(m_mutex);
    SessionJournalStats result;
    result.written = m_written;
    result.kept = keptRecords();
    result.dropped = m_droppedTotal;
    result.failing = m_failing;
    return result;
}

std::uint64_t SessionJournal::nextSequence() const
{
    std::lock_guard lock(m_mutex);
    return m_nextSequence;
}

void SessionJournal::setWrittenListener(WrittenListener listener)
{
    std::lock_guard listening(m_listenerMutex);
    m_writtenListener = std::move(listener);
}

bool SessionJournal::waitUntilWritten(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, timeout,
                           [this] { return keptRecords() == 0 && m_droppedUnnoted == 0; });
}

void SessionJournal::reportStatus(const std::string &message)
{
    if (!m_status)
        return;
    try {
        m_status(message);
    } catch (...) {
        // A throwing listener must not end the writer thread (and the program with it).
    }
}

void SessionJournal::writerMain() noexcept
{
    try {
        writerLoop();
    } catch (...) {
        // Out of memory on the writer: an escaping exception would end the whole program.
        {
            std::lock_guard lock(m_mutex);
            m_failing = true;
        }
        reportStatus("The journal stopped writing: out of memory. Measuring goes on.");
    }
}

namespace {

// Releases the writer's lock for a scope: the disk and the status listener must never hold
// up the callbacks that queue records.
class Unlocked final
{
public:
    explicit Unlocked(std::unique_lock<std::mutex> &lock)
        : m_lock(lock)
    {
        m_lock.unlock();
    }
    ~Unlocked() { m_lock.lock(); }
    Unlocked(const Unlocked &) = delete;
    Unlocked &operator=(const Unlocked &) = delete;

private:
    std::unique_lock<std::mutex> &m_lock;
};

} // namespace

// One write of the writer: a note about dropped records, or queued records of one day (taken
// out of the queue into m_writing).
struct SessionJournal::Batch
{
    std::uint64_t dropped = 0; // the records a note tells of; 0 for a batch of records
    bool diskRefused = false; // the disk refused writes meanwhile, so input was not the cause
    LocalDateTime wall; // whose day's file it goes to
    std::size_t records = 0; // records in m_writing

    bool empty() const { return dropped == 0 && records == 0; }

    std::string dropNote() const
    {
        return std::to_string(dropped)
            + (diskRefused
                   ? " records were dropped: the journal could not be written and its memory "
                     "was full"
                   : " records were dropped: input faster than it can be stored");
    }
};

std::size_t SessionJournal::keptRecords() const
{
    return m_queue.size() + m_writing.size() - m_writingDropped;
}

std::uint64_t SessionJournal::writtenBelow() const
{
    if (m_writingDropped < m_writing.size())
        return m_writing[m_writingDropped].sequence;
    return m_queue.empty() ? m_nextSequence : m_queue.front().sequence;
}

SessionJournal::Batch SessionJournal::nextBatch()
{
    Batch batch;
    if (m_droppedUnnoted > 0) {
        batch.dropped = m_droppedUnnoted;
        batch.diskRefused = m_refusedSinceNote;
        batch.wall = m_lastDroppedWall;
        return batch;
    }
    if (m_queue.empty())
        return batch;
    batch.wall = m_queue.front().wall;
    const std::size_t limit = std::min(m_queue.size(), MaxBatchRecords);
    std::size_t count = 1;
    while (count < limit && sameDay(m_queue[count].wall, batch.wall))
        ++count;
    // Moved, not copied: the lock is what the window thread waits for to queue a record.
    if (count == m_queue.size()) {
        m_writing.swap(m_queue);
    } else {
        const auto end = m_queue.begin() + static_cast<std::ptrdiff_t>(count);
        m_writing.assign(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(end));
        m_queue.erase(m_queue.begin(), end);
    }
    m_writingDropped = 0;
    batch.records = count;
    return batch;
}

std::string SessionJournal::batchLines(const Batch &batch) const
{
    if (batch.dropped > 0)
        return noteLine(batch.wall, batch.dropNote());
    // Without the lock: enqueue() only reads the walls of these records while they are here.
    // One line's fields are reused for the next, so a batch costs no allocation per line.
    std::string text;
    text.reserve(m_writing.size() * TypicalLineBytes);
    JournalLine line;
    for (const Record &record : m_writing) {
        fillRecordLine(line, record);
        line.appendTo(text);
    }
    return text;
}

void SessionJournal::markWritten(const Batch &batch)
{
    if (batch.dropped > 0) {
        m_droppedUnnoted -= batch.dropped;
        m_refusedSinceNote = false;
    } else {
        // Records dropped for memory while they were being written are in the file after all.
        m_droppedUnnoted -= m_writingDropped;
        m_droppedTotal -= m_writingDropped;
        m_written += m_writing.size();
        if (m_writing.size() >= MaxBatchRecords / 2)
            // Its index of blocks stays as large as the backlog it once held (after a
            // flood, a hundred thousand records); a fresh one gives that back.
            std::deque<Record>().swap(m_writing);
        else
            m_writing.clear();
        m_writingDropped = 0;
    }
    m_idle.notify_all();
}

void SessionJournal::putBackUnwritten()
{
    // Those dropped for memory meanwhile stay dropped; the rest go back in front, in order.
    const auto kept = m_writing.begin() + static_cast<std::ptrdiff_t>(m_writingDropped);
    if (m_queue.empty() && m_writingDropped == 0)
        m_queue.swap(m_writing);
    else
        m_queue.insert(m_queue.begin(), std::make_move_iterator(kept),
                       std::make_move_iterator(m_writing.end()));
    m_writing.clear();
    m_writingDropped = 0;
}

void SessionJournal::tellWritten(std::unique_lock<std::mutex> &lock)
{
    const std::uint64_t below = writtenBelow();
    const Unlocked unlocked(lock);
    std::lock_guard listening(m_listenerMutex);
    if (!m_writtenListener)
        return;
    try {
        m_writtenListener(below);
    } catch (...) {
        // A throwing listener must not end the writer thread (and the program with it).
    }
}

void SessionJournal::writerLoop()
{
    FileWriter file(m_directory, m_options.lane, m_options.beforeWrite);
    std::unique_lock lock(m_mutex);

    auto retryAt = std::chrono::steady_clock::now();
    while (!m_stopping) {
        if (m_failing) {
            m_wake.wait_until(lock, retryAt, [this] { return m_stopping; });
        } else {
            m_writerWaiting = true;
            m_wake.wait(lock,
                        [this] { return m_stopping || !m_queue.empty() || m_droppedUnnoted > 0; });
            m_writerWaiting = false;
        }
        while (!m_stopping) {
            // Group commit: what is queued, up to MaxBatchRecords, in one write() and one
            // fdatasync(), so the journal keeps up with any input and a crash loses at most
            // this batch and what queued behind it.
            const Batch batch = nextBatch();
            if (batch.empty())
                break;
            int error = 0;
            {
                const Unlocked unlocked(lock);
                error = file.append(batch.wall, batchLines(batch));
            }
            if (error != 0) {
                putBackUnwritten();
                m_refusedSinceNote = true;
                if (!m_failing) {
                    m_failing = true;
                    const std::string message = "The journal cannot be written ("
                        + errorText(file.failedPath(), error)
                        + "). Measuring goes on; records are kept in memory and writing is "
                          "retried.";
                    const Unlocked unlocked(lock);
                    reportStatus(message);
                }
                retryAt = std::chrono::steady_clock::now() + m_options.retryInterval;
                break;
            }
            markWritten(batch);
            tellWritten(lock);
            if (m_failing) {
                m_failing = false;
                const Unlocked unlocked(lock);
                reportStatus("The journal is written again (" + m_directory + ").");
            }
            if (batch.dropped > 0) {
                // The window says it too: a journal with a gap must not look complete.
                const Unlocked unlocked(lock);
                reportStatus("The journal is missing records: " + batch.dropNote() + ".");
            }
        }
    }

    // Closing: no retry delay, so a backlog has a chance within the bound.
    const auto deadline = std::chrono::steady_clock::now() + m_options.closeBound;
    int error = 0;
    bool outOfTime = false;
    for (;;) {
        if (std::chrono::steady_clock::now() >= deadline) {
            outOfTime = true;
            break;
        }
        const Batch batch = nextBatch();
        if (batch.empty())
            break;
        {
            const Unlocked unlocked(lock);
            error = file.append(batch.wall, batchLines(batch));
        }
        if (error != 0) {
            putBackUnwritten();
            break;
        }
        markWritten(batch);
        tellWritten(lock);
    }
    const std::uint64_t lost = m_queue.size() + m_droppedUnnoted;
    if (lost > 0) {
        const std::string why = outOfTime || error == 0 ? std::string("out of time")
                                                        : errorText(file.failedPath(), error);
        m_closingProblem = "The journal closed with " + std::to_string(lost)
            + " records not written (" + why + ").";
        const std::string problem = m_closingProblem;
        const LocalDateTime now = m_options.localDateTime();
        lock.unlock();
        // The next run writes it first, so the gap is in the journal itself.
        const std::string carried = "The run that ended at " + formatIsoLocal(now)
            + " closed its journal with " + std::to_string(lost) + " records not written (" + why
            + ").";
        if (!appendCarriedNote(carried))
            m_closingProblem += " Nor could the next run be told in "
                + (fs::path(m_directory) / carriedNotesFileName(m_options.lane)).string() + ".";
        reportStatus(problem);
    }
}

} // namespace kv
