// SessionJournal: every recorded edge and evaluated differential, appended to a daily CSV file.
#pragma once

#include "core/outputs.h"
#include "core/wallclock.h"
#include "storage/journalcolumns.h"
#include "storage/measurementlabels.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kv {

// "journal-YYYY-MM-DD.csv" for the reading's date; a lane's, "journal-YYYY-MM-DD-lane3.csv",
// so that lanes sharing the journal folder never write to one file.
std::string journalFileName(const LocalDateTime &date, int lane = 0);

// ISO 8601 local date-time with milliseconds and offset: "2024-03-05T14:03:07.125+01:00".
std::string formatIsoLocal(const LocalDateTime &reading);

// The header row of every journal file, without its line break. Columns, in order:
//   wall_time     ISO 8601 local date-time when the record reached the journal
//   record        "event", "differential", "controller" (a message of the controller
//                 library), "chatter" (an input changing too often to be a person), "label"
//                 (labels given to a measurement afterwards) or "note" (a line the journal
//                 writes about itself)
//   input         event, chatter: 1 or 2
//   edge          event: "Down" or "Up"
//   clock_time    event: seconds since local midnight, three decimals ("50700.125");
//                 chatter: the same for the change that made the input chatter
//   log_text      event: the time text as written to the event log ("14:03:07.029")
//   source        event: "controller" or "keyboard"; chatter: "controller"
//   input1_type   differential: "Touchpad", "Starting Block", "Start System", "Push Button",
//                 or the configured number when it is none of these
//   input2_type   differential: the same for input 2
//   d             differential: seconds, signed, three decimals ("-0.025")
//   size          differential: "shown", or "ignored" when beyond the size limit (an
//                 ignored one once for each pair and pair of times)
//   verdict       differential: "Acceptable" or "Early"; empty when ignored
//   readout_text  differential: the readout's text; empty when ignored
//   first_slot    differential: the rule's first slot, e.g. "UpTime[2]"; empty without a rule
//   first_time    differential: that slot's clock time, three decimals
//   second_slot   differential: the rule's second slot (d = first_time - second_time)
//   second_time   differential: that slot's clock time
//   note          note: what the journal has to say, e.g. how many records it had to drop;
//                 controller: the level ("debug", "info", "warning", "error") and the
//                 library's text, "error: cannot open /dev/ttyUSB0";
//                 chatter: "34 changes within 1 s: check the contact or cable";
//                 label: the measurement's id and its labels, as labelRecordText() writes
//                 them: "measurement=2024-03-05T14:03:07.125+01:00/50587.300/50587.000;
//                 event=4x100 free;heat=3;lane=4;leg=2;athlete=Ann;note="
// A label record changes no line before it: a measurement's labels are those of its newest
// label record. It was added after the first files were written; it uses the same columns,
// so every file keeps one header and readers that do not know the kind can step over it.
// Fields holding a comma, a double quote or a line break are quoted as RFC 4180 says; numbers
// always use '.' whatever the locale. Columns that do not apply to a record are empty.
std::string journalHeaderRow();

// Tuning and test seams. The defaults suit the program.
struct SessionJournalOptions
{
    // How long to wait before trying again after the journal could not be written.
    std::chrono::milliseconds retryInterval { 2000 };
    // Records kept in memory while waiting to be written; beyond it the oldest are dropped
    // (counted, and a note line says so once writing resumes).
    std::size_t memoryLimit = 100'000;
    // How long the destructor goes on writing what is still queued.
    std::chrono::milliseconds closeBound { 2000 };
    // The local date-time of each record; empty means systemLocalDateTime(). Called on the
    // thread that calls the observer callbacks and currentFilePath(); it must be cheap.
    std::function<LocalDateTime()> localDateTime;
    // Test seam, called on the writer thread before each write() with the file's path; a
    // non-zero return fails that write with that errno, as if the system had refused it. It
    // may also sleep to slow the writer down.
    std::function<int(const std::string &path)> beforeWrite;
    // The lane whose journal this is (0: none): it names the day files and the carried notes.
    int lane = 0;
};

// What the journal has done so far; a consistent snapshot.
struct SessionJournalStats
{
    std::uint64_t written = 0; // records (not notes) now in a file
    std::uint64_t kept = 0; // records waiting in memory
    std::uint64_t dropped = 0; // records dropped because memory was full, since start
    bool failing = false; // the last attempt to write failed
};

// Appends every event and differential of the timing core to one CSV file per local day,
// "journal-YYYY-MM-DD.csv" in the directory given (created with its parents when missing).
// The day is the record's own date: a record after midnight goes to the next day's file. A
// new file starts with journalHeaderRow(); an existing one is appended to. The writer takes
// the records queued so far, up to MaxBatchRecords, and writes them with one write(), then
// one fdatasync() (group commit), so it keeps up with any input and a crash or a power cut
// loses at most the batch being written and the records queued behind it; a line torn by a
// crash is closed off before the next one is appended. Should
// records ever be dropped, a note line in the file and the status callback give their count
// and the cause.
//
// Threads: the observer callbacks only copy the record into a queue and return; they never
// block on the disk and never throw. The writing happens on a thread of the journal's own,
// started by the constructor. Callbacks may come from any thread (the program calls them on
// the window thread only).
//
// Failures never disturb measuring: records stay queued (up to memoryLimit), the status
// callback is told once, and writing is retried every retryInterval; when it works again, the
// status callback is told so and the queued records are written in order.
//
// The destructor (or close()) writes what is still queued for at most closeBound, then stops
// the thread. Records it could not write are lost: that is reported through the status
// callback and returned by close(), and a note for the next run says so in
// "journal-carried-notes.txt" (a lane's: "journal-carried-notes-lane3.txt") beside the day
// files; the next journal of that lane started on the directory writes it as its first note line and removes the file.
class SessionJournal final : public TimingObserver
{
public:
    // Called on the journal's writer thread (only if that thread cannot be started, once on
    // the constructor's): a window must hop to its own thread (a queued call) before touching
    // widgets. May be called until the destructor returns. Must not call back into the journal.
    using StatusCallback = std::function<void(std::string message)>;

    // Records written with one write() and one fdatasync() at most: what a crash or a power
    // cut can catch on its way to the disk (besides what is queued behind it).
    static constexpr std::size_t MaxBatchRecords = 4096;

    explicit SessionJournal(std::string directory, StatusCallback status = {},
                            SessionJournalOptions options = {});
    ~SessionJournal() override;
    SessionJournal(const SessionJournal &) = delete;
    SessionJournal &operator=(const SessionJournal &) = delete;

    void eventRecorded(const RecordedEvent &event) override;
    void differentialEvaluated(const EvaluatedDifferential &differential) override;
    // More than BacklogRecords wait to be written while the file takes them: a flood
    // outruns the disk, and its source should wait. Never while writing fails, so a disk
    // that refuses never holds up measuring.
    bool fallingBehind() const override;
    static constexpr std::size_t BacklogRecords = 4 * MaxBatchRecords;
    // A message of the controller library's logger; level 0 debug, 1 info, 2 warning,
    // 3 error (other numbers are kept as numbers). Queued like the events, never blocks.
    void controllerMessage(int level, std::string text);
    // `input` changed `changes` times within a second, up to its change at `clockTime`
    // (seconds since local midnight). Queued like the events, never blocks.
    void chatterWarning(int input, int changes, double clockTime);
    // Labels for the measurement with this id, as a label record. Queued like the events,
    // never blocks.
    void appendLabels(const MeasurementKey &measurement, const MeasurementLabels &labels);

    // Called with the line of each differential record as it will be written, on the thread
    // that calls differentialEvaluated, before the record is queued; it must be quick and
    // must not call back into the journal. Set it before records arrive.
    using DifferentialListener = std::function<void(const std::string &line)>;
    void setDifferentialListener(DifferentialListener listener)
    {
        m_differentialListener = std::move(listener);
    }

    // The directory given to the constructor.
    std::string journalDirectory() const { return m_directory; }
    // The lane whose day files these are (0: none).
    int lane() const { return m_options.lane; }
    // Today's journal file: the directory and journalFileName() for the local date now. The
    // file may not exist yet.
    std::string currentFilePath() const;

    // A note line of the program's own (e.g. reports that never reached the core). Queued
    // like the events, never blocks.
    void note(std::string text);

    // Writes what is still queued for at most closeBound and stops the writer, as the
    // destructor does; empty when everything is in a file, else what was lost and why. What
    // is lost is also noted for the next run, which writes that note first. Later records
    // are not written. Returns the same text when called again.
    std::string close();

    SessionJournalStats stats() const;

    // Records are numbered as they are queued, from 0. The number the next record gets: every
    // record queued so far has a lower one.
    std::uint64_t nextSequence() const;
    // Called on the writer thread after each write with the number below which every record
    // is in a file (or was dropped for memory). It must be quick and must not call back into
    // the journal. May be set at any time; once setWrittenListener() returns, the listener it
    // replaced is not called any more.
    using WrittenListener = std::function<void(std::uint64_t writtenBelow)>;
    void setWrittenListener(WrittenListener listener);
    // Blocks until every record queued so far is in a file, or the timeout passes; true when
    // everything is written. For tests and shutdown paths, not for the window thread.
    bool waitUntilWritten(std::chrono::milliseconds timeout) const;

    // One queued record: plain data copied from the core's structs.
    struct Record
    {
        enum class Kind : std::uint8_t { Event, Differential, Controller, Chatter, Label, Note };
        Kind kind = Kind::Event;
        std::uint64_t sequence = 0;
        LocalDateTime wall;
        // Event, Chatter
        int input = 0;
        EventKind edge = EventKind::Down;
        EventSource source = EventSource::Keyboard;
        double clockTime = 0;
        // Controller: the logger's level
        int level = 0;
        // Chatter: changes within a second
        int changes = 0;
        // Differential
        InputType input1Type = 0;
        InputType input2Type = 0;
        double d = 0;
        bool shown = false;
        Verdict verdict = Verdict::Acceptable;
        bool hasRule = false;
        PairRule rule {};
        double firstTime = 0;
        double secondTime = 0;
        // The log text of an event, the readout text of a shown differential, the library's
        // message, a label record's text, a note.
        std::string text;
    };

    // The CSV line of a record, with its line break.
    static std::string formatRecordLine(const Record &record);
    // The fields of that line, in `line` (cleared first).
    static void fillRecordLine(JournalLine &line, const Record &record);

private:
    class FileWriter;
    struct Batch;

    void enqueue(Record &&record) noexcept;
    void writerMain() noexcept;
    void writerLoop();
    // With the lock held: the next note, or up to MaxBatchRecords queued records of one day
    // moved into m_writing; empty when there is nothing to write.
    Batch nextBatch();
    // Without the lock: the batch's lines.
    std::string batchLines(const Batch &batch) const;
    // With the lock held, after the batch is in the file.
    void markWritten(const Batch &batch);
    // With the lock held, after the batch could not be written: its records back in front.
    void putBackUnwritten();
    // Tells the written listener, without the lock.
    void tellWritten(std::unique_lock<std::mutex> &lock);
    // With the lock held: records in memory, queued or being written.
    std::size_t keptRecords() const;
    // With the lock held: every record numbered below it is in a file or dropped.
    std::uint64_t writtenBelow() const;
    void reportStatus(const std::string &message);
    // The notes a closing journal left for this run, queued first; their file is removed.
    void takeCarriedNotes();
    // Adds a line to those notes; false when it cannot.
    bool appendCarriedNote(const std::string &text) const;

    const std::string m_directory;
    const StatusCallback m_status;
    const SessionJournalOptions m_options;
    DifferentialListener m_differentialListener;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake; // the writer waits here for records or the stop
    mutable std::condition_variable m_idle; // waitUntilWritten waits here
    std::deque<Record> m_queue;
    // The records being written, taken out of the queue so the window thread can go on
    // queueing meanwhile; the writer reads them without the lock and changes them only with
    // it. The first m_writingDropped of them were dropped for memory meanwhile.
    std::deque<Record> m_writing;
    std::size_t m_writingDropped = 0;
    std::uint64_t m_nextSequence = 0;
    std::uint64_t m_droppedUnnoted = 0; // dropped and not yet noted in a file
    LocalDateTime m_lastDroppedWall; // when the newest dropped record came
    // A write failed since the last note about dropped records: the disk, not the input,
    // is why records were dropped.
    bool m_refusedSinceNote = false;
    std::uint64_t m_droppedTotal = 0;
    std::uint64_t m_written = 0;
    bool m_failing = false;
    bool m_writerWaiting = false;
    bool m_stopping = false;
    std::string m_closingProblem;

    std::mutex m_listenerMutex; // held while the written listener runs
    WrittenListener m_writtenListener;

    std::thread m_writer; // last: started once everything above exists
};

} // namespace kv
