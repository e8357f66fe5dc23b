// The history's reading pass over the journal files.
#include "storage/historyloader.h"

#include "base/readfile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace kv {

namespace {

using LabelBook = std::unordered_map<MeasurementKey, MeasurementLabels, MeasurementKeyHash>;
using KeySet = std::unordered_set<MeasurementKey, MeasurementKeyHash>;

// Reads up to size bytes at offset; false when reading fails.
bool readAt(int fd, std::string &buffer, std::size_t size, off_t offset)
{
    buffer.resize(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n
            = ::pread(fd, buffer.data() + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    buffer.resize(got);
    return true;
}

// The quotes in text. memchr, as they are few and the text long.
std::size_t quotesIn(std::string_view text)
{
    std::size_t count = 0;
    const char *at = text.data();
    const char *const end = text.data() + text.size();
    while (
        (at = static_cast<const char *>(std::memchr(at, '"', static_cast<std::size_t>(end - at))))
        != nullptr) {
        ++count;
        ++at;
    }
    return count;
}

// Whether `text`, or `before` (the end of the text before it) joined to its start, holds `word`.
bool containsAcross(std::string_view before, std::string_view text, std::string_view word)
{
    if (::memmem(text.data(), text.size(), word.data(), word.size()))
        return true;
    const std::string seam = std::string(before) + std::string(text.substr(0, word.size() - 1));
    return seam.find(word) != std::string::npos;
}

// The last HistoryTailBytes of a long journal file from the first line that surely begins a
// record, after the file's header line, cut after its last complete line: text the parser
// reads as it would read the same lines in the whole file. Sure means no quote is open there
// (the quotes before it are even in number, as "" counts two) and no header line lies
// between the file's first line and it, which would have changed the columns; none when not
// sure, or the file is short enough to read whole at once.
std::optional<std::string> newestLinesOf(const std::string &path)
{
    struct stat status
    { };
    ReadFileOptions options;
    options.info = &status;
    FileRead opened;
    const UniqueFd fd = openRegularFile(path, opened, options);
    const auto size = static_cast<std::size_t>(status.st_size);
    if (!fd || size <= 4 * HistoryTailBytes)
        return std::nullopt;
    const std::size_t tailFrom = size - HistoryTailBytes;
    constexpr std::string_view HeaderStart = "wall_time";
    // Everything before the tail, a piece at a time: its quotes counted, and no header after
    // the first line. Each piece keeps the end of the one before, so a name split between
    // two is found.
    std::string piece;
    std::string header;
    std::size_t quotes = 0;
    std::string carried;
    for (std::size_t at = 0; at < tailFrom;) {
        if (!readAt(fd.get(), piece, std::min(HistoryTailBytes, tailFrom - at),
                    static_cast<off_t>(at))
            || piece.empty())
            return std::nullopt;
        quotes += quotesIn(piece);
        std::string_view searched(piece);
        if (at == 0) {
            const std::size_t firstLineEnd = piece.find('\n');
            if (firstLineEnd == std::string::npos)
                return std::nullopt;
            if (searched.starts_with(HeaderStart))
                header = piece.substr(0, firstLineEnd + 1);
            searched.remove_prefix(firstLineEnd + 1);
        }
        if (containsAcross(carried, searched, HeaderStart))
            return std::nullopt;
        carried = std::string(
            searched.substr(searched.size() - std::min(searched.size(), HeaderStart.size() - 1)));
        at += piece.size();
    }
    std::string tail;
    if (!readAt(fd.get(), tail, HistoryTailBytes, static_cast<off_t>(tailFrom)))
        return std::nullopt;
    const std::size_t firstLineEnd = tail.find('\n');
    const std::size_t lastLineEnd = tail.rfind('\n');
    if (firstLineEnd == lastLineEnd)
        return std::nullopt;
    quotes += quotesIn(std::string_view(tail).substr(0, firstLineEnd));
    const std::string_view lines
        = std::string_view(tail).substr(firstLineEnd + 1, lastLineEnd - firstLineEnd);
    // A quote open where the lines start, or still open at their end: the whole reading
    // decides.
    if (quotes % 2 != 0 || quotesIn(lines) % 2 != 0
        || containsAcross(carried, std::string_view(tail).substr(0, firstLineEnd + 1), HeaderStart))
        return std::nullopt;
    return header + std::string(lines);
}

} // namespace

std::size_t appendBatch(MeasurementHistory &history, HistoryBatch &&batch)
{
    const std::uint32_t file = history.fileIndex(batch.filePath);
    static const MeasurementLabels None;
    std::vector<const MeasurementLabels *> labels(batch.rows.size(), &None);
    for (const auto &[row, given] : batch.labels)
        labels[row] = &given;
    std::size_t added = 0;
    for (std::size_t i = 0; i < batch.rows.size(); ++i) {
        batch.rows[i].file = file;
        added += history.appendOlder(batch.rows[i], *labels[i]) ? 1 : 0;
    }
    for (const auto &[key, given] : batch.laterLabels) {
        const auto row = history.find(key);
        if (row && history.labels(*row) == None)
            history.setLabels(*row, given);
    }
    return added;
}

namespace {

// A journal file's rows in the order of its lines, in blocks of a batch's size, so that
// handing them over from the last block on gives each block's memory back as it goes; and
// its labels, a later line's winning.
struct FileRows
{
    std::vector<std::vector<HistoryRow>> blocks;
    std::size_t count = 0;
    LabelBook labels;

    // The parser's handler: false for a record that does not read.
    bool take(const JournalRecord &record)
    {
        if (record.kind == JournalRecordKind::Label) {
            auto label = readLabel(record);
            if (!label)
                return false;
            labels.insert_or_assign(label->key, std::move(label->labels));
            return true;
        }
        const auto differential = readDifferential(record);
        if (!differential)
            return false;
        if (blocks.empty() || blocks.back().size() == HistoryBatchRows) {
            blocks.emplace_back();
            blocks.back().reserve(HistoryBatchRows);
        }
        blocks.back().push_back(historyRowOf(*differential, 0));
        ++count;
        return true;
    }

    // The next batch: up to HistoryBatchRows rows from the last not handed yet, leaving out
    // those in `seen` (and adding the others to it), each with its labels from `pending`.
    // `otherLanes`, when given, holds labels another lane's window gave, for a row whose own
    // lane gave none.
    HistoryBatch nextBatch(const std::string &path, KeySet &seen, LabelBook &pending,
                           const LabelBook *otherLanes = nullptr)
    {
        HistoryBatch batch;
        batch.filePath = path;
        batch.rows.reserve(std::min(HistoryBatchRows, count));
        while (!blocks.empty() && batch.rows.size() < HistoryBatchRows) {
            std::vector<HistoryRow> &block = blocks.back();
            const HistoryRow row = block.back();
            block.pop_back();
            --count;
            if (block.empty())
                blocks.pop_back();
            if (!seen.insert(row.key).second)
                continue;
            if (const auto found = pending.find(row.key); found != pending.end()) {
                batch.labels.emplace_back(batch.rows.size(), std::move(found->second));
                pending.erase(found);
            } else if (otherLanes) {
                if (const auto other = otherLanes->find(row.key); other != otherLanes->end())
                    batch.labels.emplace_back(batch.rows.size(), other->second);
            }
            batch.rows.push_back(row);
        }
        return batch;
    }
};

// The newest rows of a long newest file, from its last lines alone: a first batch handed
// before the rest of the file is read. Returns the keys of the rows handed without labels,
// whose labels may lie earlier in the file.
KeySet handNewestRows(const JournalFile &file, JournalKindMask wanted, KeySet &seen,
                      const std::function<void(HistoryBatch &&batch)> &onBatch)
{
    const std::optional<std::string> lines = newestLinesOf(file.path);
    if (!lines)
        return {};
    FileRows rows;
    JournalParser(wanted).parse(*lines,
                                [&rows](const JournalRecord &record) { return rows.take(record); });
    HistoryBatch batch = rows.nextBatch(file.path, seen, rows.labels);
    KeySet unlabelled;
    for (std::size_t i = 0, labelled = 0; i < batch.rows.size(); ++i) {
        if (labelled < batch.labels.size() && batch.labels[labelled].first == i)
            ++labelled;
        else
            unlabelled.insert(batch.rows[i].key);
    }
    if (!batch.rows.empty())
        onBatch(std::move(batch));
    return unlabelled;
}

} // namespace

HistoryLoadSummary loadHistory(const std::string &directory, const HistoryLoadOptions &options,
                               const std::function<void(HistoryBatch &&batch)> &onBatch,
                               const std::atomic<bool> *cancel)
{
    HistoryLoadSummary summary;
    const std::vector<JournalFile> files = listJournalFiles(directory);
    // Labels met in newer files whose measurement has not been reached yet, by the lane whose
    // journal holds them; and every lane's together, for a label given in one lane's window to
    // another lane's measurement.
    std::map<int, LabelBook> pendingByLane;
    LabelBook pendingAnyLane;
    // Ids already given a row, by lane. A journal file copied or merged into another holds the
    // same measurement twice; the copy read first (the newest file, its last line first) is
    // the row, and later ones are dropped. Copies are the same line, so which one wins changes
    // nothing but the file the row's timeline is rebuilt from, which holds its edges too.
    // Lanes measuring at once may give the same id, and each is a row of its own.
    std::map<int, KeySet> seenByLane;
    // Each lane's newest file is the one its program may still be writing.
    std::set<int> lanesMet;
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        const auto cancelled
            = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
        if (cancelled())
            break;
        if (options.firstDay && file->day < *options.firstDay)
            break;
        const bool rowsWanted = !options.lastDay || file->day <= *options.lastDay;
        JournalKindMask wanted = kindBit(JournalRecordKind::Label);
        if (rowsWanted)
            wanted |= kindBit(JournalRecordKind::Differential);
        const bool newest = lanesMet.insert(file->lane).second;
        KeySet &seen = seenByLane[file->lane];
        LabelBook &pending = pendingByLane[file->lane];
        KeySet handedUnlabelled;
        if (newest && rowsWanted && options.newestRowsFirst) {
            handedUnlabelled = handNewestRows(*file, wanted, seen, onBatch);
            if (cancelled())
                break;
        }

        FileRows rows;
        JournalParser parser(wanted);
        std::string error;
        // A line without its line break at the end of a lane's newest file is still being
        // written; at the end of an older file it is torn, and counted as such.
        const bool read = parseJournalFile(
            file->path, parser, [&rows](const JournalRecord &record) { return rows.take(record); },
            error, newest);
        if (!read) {
            summary.unreadable.push_back(error);
            continue;
        }
        ++summary.files;
        summary.records += parser.records();
        summary.skipped += parser.skipped();

        // Newer files' labels win over this file's.
        for (auto &[key, labels] : rows.labels) {
            pendingAnyLane.try_emplace(key, labels);
            pending.try_emplace(key, std::move(labels));
        }
        std::vector<std::pair<MeasurementKey, MeasurementLabels>> laterLabels;
        for (const MeasurementKey &key : handedUnlabelled) {
            if (const auto found = pending.find(key); found != pending.end()) {
                laterLabels.emplace_back(key, std::move(found->second));
                pending.erase(found);
            } else if (const auto other = pendingAnyLane.find(key); other != pendingAnyLane.end()) {
                laterLabels.emplace_back(key, other->second);
            }
        }
        // Room for a long day's ids at once, rather than growing step by step. Never asked
        // for less than there is, and at least doubled, or every day's few hundred ids
        // would rebuild the whole table.
        if (const std::size_t ids = seen.size() + rows.count;
            static_cast<double>(seen.bucket_count()) * seen.max_load_factor()
            < static_cast<double>(ids))
            seen.reserve(std::max(ids, 2 * seen.size()));
        bool firstBatch = true;
        while (!rows.blocks.empty() || !laterLabels.empty()) {
            if (!firstBatch && cancelled())
                return summary;
            firstBatch = false;
            HistoryBatch batch = rows.nextBatch(file->path, seen, pending, &pendingAnyLane);
            batch.laterLabels = std::move(laterLabels);
            laterLabels.clear();
            if (!batch.rows.empty() || !batch.laterLabels.empty())
                onBatch(std::move(batch));
        }
    }
    return summary;
}

HistoryLoader::HistoryLoader(std::string directory, HistoryLoadOptions options,
                             BatchHandler onBatch, FinishedHandler onFinished)
{
    m_thread = std::thread([this, directory = std::move(directory), options,
                            onBatch = std::move(onBatch), onFinished = std::move(onFinished)] {
        HistoryLoadSummary summary;
        try {
            summary = loadHistory(directory, options, onBatch, &m_cancel);
        } catch (const std::bad_alloc &) {
            // A history too big for memory ends the reading, not the program.
            summary.unreadable.emplace_back("out of memory while reading the journal");
        }
        if (onFinished)
            onFinished(summary);
    });
}

HistoryLoader::~HistoryLoader()
{
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace kv
