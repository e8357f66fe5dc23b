// The history's reading pass over the journal files.
#include "storage/historyloader.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace kv {

namespace {

using LabelBook = std::unordered_map<MeasurementKey, MeasurementLabels, MeasurementKeyHash>;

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
    return added;
}

HistoryLoadSummary loadHistory(const std::string &directory, const HistoryLoadOptions &options,
                               const std::function<void(HistoryBatch &&batch)> &onBatch,
                               const std::atomic<bool> *cancel)
{
    HistoryLoadSummary summary;
    const std::vector<JournalFile> files = listJournalFiles(directory);
    // Labels met in newer files whose measurement has not been reached yet.
    LabelBook pending;
    // Ids already given a row. A journal file copied or merged into another holds the same
    // measurement twice; the copy read first (the newest file, its last line first) is the
    // row, and later ones are dropped. Copies are the same line, so which one wins changes
    // nothing but the file the row's timeline is rebuilt from, which holds its edges too.
    std::unordered_set<MeasurementKey, MeasurementKeyHash> seen;
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            break;
        if (options.firstDay && file->day < *options.firstDay)
            break;
        const bool rowsWanted = !options.lastDay || file->day <= *options.lastDay;
        JournalKindMask wanted = kindBit(JournalRecordKind::Label);
        if (rowsWanted)
            wanted |= kindBit(JournalRecordKind::Differential);

        // The file's rows in the order of its lines, in blocks of a batch's size: handed
        // over from the last block on, each block's memory goes back as its rows leave.
        std::vector<std::vector<HistoryRow>> blocks;
        std::size_t rowCount = 0;
        LabelBook fileLabels;
        JournalParser parser(wanted);
        std::string error;
        // A line without its line break at the end of the newest file is still being
        // written; at the end of an older file it is torn, and counted as such.
        const bool read = parseJournalFile(
            file->path, parser,
            [&](const JournalRecord &record) {
                if (record.kind == JournalRecordKind::Label) {
                    auto label = readLabel(record);
                    if (!label)
                        return false;
                    fileLabels.insert_or_assign(label->key, std::move(label->labels));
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
                ++rowCount;
                return true;
            },
            error, file == files.rbegin());
        if (!read) {
            summary.unreadable.push_back(error);
            continue;
        }
        ++summary.files;
        summary.records += parser.records();
        summary.skipped += parser.skipped();

        // Newer files' labels win over this file's.
        for (auto &[key, labels] : fileLabels)
            pending.try_emplace(key, std::move(labels));
        // Room for a long day's ids at once, rather than growing step by step. Never asked
        // for less than there is, and at least doubled, or every day's few hundred ids
        // would rebuild the whole table.
        if (const std::size_t ids = seen.size() + rowCount;
            static_cast<double>(seen.bucket_count()) * seen.max_load_factor()
            < static_cast<double>(ids))
            seen.reserve(std::max(ids, 2 * seen.size()));
        bool firstBatch = true;
        while (!blocks.empty()) {
            if (!firstBatch && cancel && cancel->load(std::memory_order_relaxed))
                return summary;
            firstBatch = false;
            HistoryBatch batch;
            batch.filePath = file->path;
            batch.rows.reserve(std::min(HistoryBatchRows, rowCount));
            while (!blocks.empty() && batch.rows.size() < HistoryBatchRows) {
                std::vector<HistoryRow> &block = blocks.back();
                const HistoryRow row = block.back();
                block.pop_back();
                --rowCount;
                if (block.empty())
                    blocks.pop_back();
                if (!seen.insert(row.key).second)
                    continue;
                if (const auto found = pending.find(row.key); found != pending.end()) {
                    batch.labels.emplace_back(batch.rows.size(), std::move(found->second));
                    pending.erase(found);
                }
                batch.rows.push_back(row);
            }
            if (!batch.rows.empty())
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
