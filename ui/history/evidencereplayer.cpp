// The evidence replaying thread and the requests that supersede each other.
#include "ui/history/evidencereplayer.h"

#include "storage/evidencereplay.h"

#include <utility>

namespace kv {

// Lives on the replaying thread; its queued calls run there in the order they were made.
class EvidenceReplayer::Worker final : public QObject
{
    Q_OBJECT
public:
    explicit Worker(const std::atomic<std::uint64_t> &newest)
        : m_newest(newest)
    {
    }

    void setReplay(Replay replay) { m_replay = std::move(replay); }

    void replay(std::uint64_t request, const std::string &path, const MeasurementKey &key)
    {
        // Checked before reading: a request that was superseded while it waited in the queue
        // returns without touching the file.
        if (request != m_newest.load())
            return;
        // An empty Replay (none set, or set empty) falls back to replayMeasurement.
        std::optional<ExchangeMeasurement> measurement
            = m_replay ? m_replay(path, key) : replayMeasurement(path, key);
        // Checked again after reading, because a newer request or cancel() may have come during a
        // long read.
        if (request == m_newest.load())
            emit replayed(request, std::move(measurement));
    }

signals:
    void replayed(std::uint64_t request, std::optional<ExchangeMeasurement> measurement);

private:
    const std::atomic<std::uint64_t> &m_newest;
    Replay m_replay;
};

EvidenceReplayer::EvidenceReplayer(QObject *parent)
    : QObject(parent)
    , m_worker(std::make_unique<Worker>(m_newest))
{
    m_thread.setObjectName(QStringLiteral("evidence replay"));
    m_worker->moveToThread(&m_thread);
    // Queued: the result crosses to this object's thread, where a newer request may have
    // come meanwhile.
    connect(
        m_worker.get(), &Worker::replayed, this,
        [this](std::uint64_t request, std::optional<ExchangeMeasurement> measurement) {
            // A third check, on this object's thread: a request made after the worker emitted, but
            // before this queued call ran, still wins.
            if (request == m_newest.load())
                emit replayed(request, std::move(measurement));
        },
        Qt::QueuedConnection);
    m_thread.start();
}

EvidenceReplayer::~EvidenceReplayer()
{
    // Bumping m_newest first makes every replay still queued return at its first check, so the
    // wait only covers a replay already running; quit and wait then leave the worker idle before
    // m_worker is destroyed.
    cancel();
    m_thread.quit();
    m_thread.wait();
}

void EvidenceReplayer::setReplay(Replay replay)
{
    // Queued like the requests, so it runs in call order on the worker's thread: requests queued
    // earlier still use the old replay.
    QMetaObject::invokeMethod(
        m_worker.get(),
        [worker = m_worker.get(), replay = std::move(replay)]() mutable {
            worker->setReplay(std::move(replay));
        },
        Qt::QueuedConnection);
}

std::uint64_t EvidenceReplayer::request(std::string path, MeasurementKey key)
{
    // fetch_add returns the old value, so request numbers start at 1; with m_newest at 4 this
    // request is 5 and every request below 5 is superseded.
    const std::uint64_t request = m_newest.fetch_add(1) + 1;
    QMetaObject::invokeMethod(
        m_worker.get(),
        [worker = m_worker.get(), request, path = std::move(path), key] {
            worker->replay(request, path, key);
        },
        Qt::QueuedConnection);
    return request;
}

} // namespace kv

#include "evidencereplayer.moc"
