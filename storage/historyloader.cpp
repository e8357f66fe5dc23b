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

        HistoryBatch batch;
        batch.filePath = file->path;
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
                batch.rows.push_back(historyRowOf(*differential, 0));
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
        if (batch.rows.empty())
            continue;
        std::reverse(batch.rows.begin(), batch.rows.end());
        // Room for a long day's ids at once, rather than growing step by step; never asked
        // for less than there is, which would rebuild the table for nothing.
        if (const std::size_t ids = seen.size() + batch.rows.size();
            static_cast<double>(seen.bucket_count()) * seen.max_load_factor()
            < static_cast<double>(ids))
            seen.reserve(ids);
        std::erase_if(batch.rows,
                      [&](const HistoryRow &row) { return !seen.insert(row.key).second; });
        if (batch.rows.empty())
            continue;
        for (std::size_t i = 0; i < batch.rows.size(); ++i) {
            const auto found = pending.find(batch.rows[i].key);
            if (found == pending.end())
                continue;
            batch.labels.emplace_back(i, std::move(found->second));
            pending.erase(found);
        }
        if (batch.rows.size() <= HistoryBatchRows) {
            onBatch(std::move(batch));
            continue;
        }
        auto label = batch.labels.begin();
        for (std::size_t first = 0; first < batch.rows.size(); first += HistoryBatchRows) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                return summary;
            const std::size_t end = std::min(batch.rows.size(), first + HistoryBatchRows);
            HistoryBatch part;
            part.filePath = batch.filePath;
            part.rows.assign(batch.rows.begin() + static_cast<std::ptrdiff_t>(first),
                             batch.rows.begin() + static_cast<std::ptrdiff_t>(end));
            for (; label != batch.labels.end() && label->first < end; ++label)
                part.labels.emplace_back(label->first - first, std::move(label->second));
            onBatch(std::move(part));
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
