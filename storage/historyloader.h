// Reading every journal day into history rows, newest day first, in one pass per file;
// on the caller's thread or on a thread of its own, so the table fills as it streams.
#pragma once

#include "storage/measurementhistory.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kv {

// At most this many rows go in one batch: a long day file comes in several, so the window
// takes them in without stopping for long.
inline constexpr std::size_t HistoryBatchRows = 4096;

// With newestRowsFirst, a newest file longer than four times this has its last this many
// bytes read first, so the table shows its newest rows before the rest of a long day is read.
inline constexpr std::size_t HistoryTailBytes = std::size_t { 1 } << 20;

// Rows of one journal file, newest first, with the labels the journal gives them. A file
// with more than HistoryBatchRows rows comes in several batches, its newest rows first.
struct HistoryBatch
{
    std::string filePath;
    std::vector<HistoryRow> rows; // `file` is left 0: the receiver names the file
    std::vector<std::pair<std::size_t, MeasurementLabels>> labels; // by index into rows
    // Labels found later for rows handed over without any in an earlier batch (the newest
    // rows, read ahead of the labels before them in their file).
    std::vector<std::pair<MeasurementKey, MeasurementLabels>> laterLabels;
};

// Adds a batch's rows at the end of the history, naming their file, and gives its later labels
// to rows that still have none (labels edited meanwhile are newer); the number of rows added
// (a row that came live while its day was being read is not added again).
std::size_t appendBatch(MeasurementHistory &history, HistoryBatch &&batch);

struct HistoryLoadOptions
{
    // Days (since 1970-01-01) whose rows are wanted, inclusive; files of later days are
    // still read for their label records, files of earlier days not at all.
    std::optional<std::int32_t> firstDay;
    std::optional<std::int32_t> lastDay;
    // Hand the newest rows of a long newest file over before reading the rest of it; their
    // labels from earlier in the file may then come later (HistoryBatch::laterLabels).
    bool newestRowsFirst = false;
};

struct HistoryLoadSummary
{
    std::size_t files = 0; // journal files read
    std::uint64_t records = 0; // records in them
    std::uint64_t skipped = 0; // torn or unreadable lines stepped over
    std::vector<std::string> unreadable; // files that could not be read, with the reason
};

// Reads the journal files of `directory` newest first and hands each file's rows to
// `onBatch` (skipping files without rows). Stops between batches when `cancel` is set. A
// label record applies to its measurement wherever it lies; of several for the same
// measurement the newest (latest file, then latest line) wins. A measurement in the journal
// more than once (a file copied or merged into another) is handed over once, its first copy
// in that order.
HistoryLoadSummary loadHistory(const std::string &directory, const HistoryLoadOptions &options,
                               const std::function<void(HistoryBatch &&batch)> &onBatch,
                               const std::atomic<bool> *cancel = nullptr);

// loadHistory on a thread of its own. The callbacks run on that thread. The destructor
// stops the reading between two batches and waits for the thread.
class HistoryLoader final
{
public:
    using BatchHandler = std::function<void(HistoryBatch &&batch)>;
    using FinishedHandler = std::function<void(const HistoryLoadSummary &summary)>;

    HistoryLoader(std::string directory, HistoryLoadOptions options, BatchHandler onBatch,
                  FinishedHandler onFinished);
    ~HistoryLoader();
    HistoryLoader(const HistoryLoader &) = delete;
    HistoryLoader &operator=(const HistoryLoader &) = delete;

private:
    std::atomic<bool> m_cancel { false };
    std::thread m_thread;
};

} // namespace kv
