// Replaying journal days for the History window's evidence on a thread of its own, so a large
// day never holds up the window; a newer request supersedes the older ones.
#pragma once

#include "core/timelinerecorder.h"
#include "storage/measurementid.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kv {

class EvidenceReplayer final : public QObject
{
    Q_OBJECT
public:
    // What replaying one measurement of a day file is: replayMeasurement() unless a test
    // says otherwise. Runs on the replaying thread.
    using Replay = std::function<std::optional<ExchangeMeasurement>(const std::string &path,
                                                                    const MeasurementKey &key)>;

    explicit EvidenceReplayer(QObject *parent = nullptr);
    // Waits for a replay under way to end.
    ~EvidenceReplayer() override;
    EvidenceReplayer(const EvidenceReplayer &) = delete;
    EvidenceReplayer &operator=(const EvidenceReplayer &) = delete;

    // For the requests after it.
    void setReplay(Replay replay);

    // Replays the measurement of that day file; returns the request's number. The requests
    // before it are superseded: one still waiting is not replayed, and no result of theirs
    // is delivered any more.
    std::uint64_t request(std::string path, MeasurementKey key);
    // Supersedes every request so far.
    void cancel() { m_newest.fetch_add(1); }

signals:
    // The result of the newest request, on this object's thread; none when the file cannot
    // be read or does not hold the measurement.
    void replayed(std::uint64_t request, std::optional<ExchangeMeasurement> measurement);

private:
    class Worker;

    // Shared with the worker, which outlives nothing of this object: the destructor waits.
    std::atomic<std::uint64_t> m_newest { 0 };
    QThread m_thread;
    std::unique_ptr<Worker> m_worker;
};

} // namespace kv
