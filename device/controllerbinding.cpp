// The binding between the controller library and the timing core.
#include "device/controllerbinding.h"

#include "kv330/kv330api.h"

#include <QMetaObject>

#include <malloc.h>

#include <mutex>
#include <thread>

// A library from before the timed callback lacks this function: the weak reference is
// then null, and the reports come through the plain callback, stamped on arrival.
extern "C" int KV130_RegisterTimedCallback(KV130TimedEventCallback callback) __attribute__((weak));
// Libraries from before the status and the starting states lack these: there is then no
// status, and the states read at opening come as reports.
extern "C" int KV130_RegisterStatusCallback(KV130StatusCallback callback) __attribute__((weak));
extern "C" int KV130_RegisterStartingStateCallback(KV130TimedEventCallback callback)
    __attribute__((weak));

namespace kv {

namespace {

// Reports on their way to the window thread at most; a flood beyond it waits in the
// library (and the socket) instead of in memory.
constexpr std::size_t HandoffCapacity = 4096;
// Reports handled per turn of the window thread: other messages (paints, keys, timers)
// get their turn in between, so a flood cannot freeze the window.
constexpr std::size_t ReportsPerTurn = 256;
// A flood: this many reports delivered, then the ring found empty. A second after the last
// of them, the memory the flood's passing freed is given back to the system.
constexpr std::uint64_t FloodReports = 10'000;
constexpr std::chrono::milliseconds TrimAfterFlood { 1000 };
// How long a turn waits while an observer (the journal) catches up.
constexpr std::chrono::milliseconds CatchUpWait { 2 };

// Guards the active binding against being destroyed on the window thread while the
// library's thread hands a report to it. Never held while the hand-off waits for room.
std::mutex g_activeMutex;
ControllerBinding *g_active = nullptr;

} // namespace

void DeviceEventCallback(std::int32_t input2State, std::int32_t /*unused*/,
                         std::int32_t input1State, const ClockReading &stamp)
{
    if (ControllerBinding *binding = ControllerBinding::active())
        binding->core().TrackInputEdges(input1State == 1, input2State == 1, stamp);
}

void DeviceLoggerCallback(std::int32_t level, const char *message)
{
    const QString text = QString::fromUtf8(message ? message : "");
    const std::lock_guard lock(g_activeMutex);
    if (ControllerBinding *binding = g_active)
        QMetaObject::invokeMethod(
            binding, [binding, level, text] { emit binding->libraryMessage(level, text); },
            Qt::QueuedConnection);
}

LinkStatus linkStatusOf(std::int32_t source, const char *place, std::int32_t state,
                        std::int32_t clients, const char *detail, std::int32_t inputKnown)
{
    LinkStatus status;
    switch (source) {
    case KV130_SOURCE_SERIAL:
        status.source = LinkStatus::Source::Serial;
        break;
    case KV130_SOURCE_INPUT_DEVICE:
        status.source = LinkStatus::Source::InputDevice;
        break;
    default:
        status.source = LinkStatus::Source::Socket;
        break;
    }
    status.place = place ? place : "";
    status.detail = detail ? detail : "";
    status.clients = clients;
    switch (state) {
    case KV130_LINK_STARTING:
        status.state = LinkStatus::State::Starting;
        break;
    case KV130_LINK_LISTENING:
        status.state = LinkStatus::State::Listening;
        break;
    case KV130_LINK_OPEN:
        status.state = LinkStatus::State::Open;
        break;
    case KV130_LINK_AWAY:
        status.state = LinkStatus::State::Away;
        break;
    case KV130_LINK_TAKEN:
        status.state = LinkStatus::State::TakenByAnotherCopy;
        break;
    case KV130_LINK_FAILED:
        status.state = LinkStatus::State::Failed;
        break;
    default:
        status.state = LinkStatus::State::Failed;
        status.detail = "the controller library reports state " + std::to_string(state)
            + ", unknown to this program" + (status.detail.empty() ? "" : ": " + status.detail);
        break;
    }
    status.inputKnown
        = { (inputKnown & KV130_INPUT1_KNOWN) != 0, (inputKnown & KV130_INPUT2_KNOWN) != 0 };
    return status;
}

void deviceStatusChanged(std::int32_t source, const char *place, std::int32_t state,
                         std::int32_t clients, const char *detail, std::int32_t inputKnown)
{
    const LinkStatus status = linkStatusOf(source, place, state, clients, detail, inputKnown);
    const std::lock_guard lock(g_activeMutex);
    if (ControllerBinding *binding = g_active)
        QMetaObject::invokeMethod(
            binding, [binding, status] { emit binding->linkStatusChanged(status); },
            Qt::QueuedConnection);
}

void deviceStartingState(std::int32_t input2State, std::int32_t unused, std::int32_t input1State,
                         const timespec * /*stamp*/)
{
    StampedReport report { input2State, unused, input1State, {}, true };
    std::shared_ptr<ReportHandoff> handoff;
    {
        const std::lock_guard lock(g_activeMutex);
        if (!g_active)
            return;
        handoff = g_active->m_handoff;
    }
    ControllerBinding::handOver(*handoff, report);
}

void deviceReportArrived(std::int32_t input2State, std::int32_t unused, std::int32_t input1State)
{
    deviceReportStamped(input2State, unused, input1State, nullptr);
}

void deviceReportStamped(std::int32_t input2State, std::int32_t unused, std::int32_t input1State,
                         const timespec *sourceStamp)
{
    StampedReport report { input2State, unused, input1State, {}, false };
    std::shared_ptr<ReportHandoff> handoff;
    {
        const std::lock_guard lock(g_activeMutex);
        if (!g_active)
            return;
        // Its time is when the source saw it, else when it reached us; never when the window
        // thread gets round to it.
        report.stamp
            = sourceStamp ? g_active->m_clock.readingOf(*sourceStamp) : g_active->m_clock.now();
        handoff = g_active->m_handoff;
    }
    ControllerBinding::handOver(*handoff, report);
}

void ControllerBinding::handOver(ReportHandoff &handoff, const StampedReport &report)
{
    bool wakeTaker = false;
    if (!handoff.put(report, wakeTaker) || !wakeTaker)
        return;
    const std::lock_guard lock(g_activeMutex);
    if (g_active && g_active->m_handoff.get() == &handoff)
        QMetaObject::invokeMethod(g_active, &ControllerBinding::deliverReports,
                                  Qt::QueuedConnection);
}

ControllerBinding::ControllerBinding(TimingCore &core, WallClock &clock, QObject *parent)
    : QObject(parent)
    , m_core(core)
    , m_clock(clock)
    , m_handoff(std::make_shared<ReportHandoff>(HandoffCapacity))
{
    // A flood leaves the heap full of freed room (journal records, queued calls, grid
    // growth) scattered between what lives on, which the allocator keeps for itself.
    // malloc_trim hands the free pages back; once the flood is over, so it runs once.
    m_trimAfterFlood.setSingleShot(true);
    m_trimAfterFlood.setInterval(TrimAfterFlood);
    connect(&m_trimAfterFlood, &QTimer::timeout, this, [this] {
        m_deliveredSinceTrim = 0;
        malloc_trim(0);
    });
}

ControllerBinding::~ControllerBinding()
{
    {
        const std::lock_guard lock(g_activeMutex);
        if (g_active == this)
            g_active = nullptr;
    }
    // A library thread waiting for room gives up its report.
    m_handoff->close();
}

void ControllerBinding::prepareLibrary()
{
    {
        const std::lock_guard lock(g_activeMutex);
        g_active = this;
    }
    // Before KV130_alloc, so its first status and the states of a device it opens are not
    // missed. Its messages wait in the library for the logger callback.
    if (KV130_RegisterStatusCallback)
        KV130_RegisterStatusCallback(&deviceStatusChanged);
    if (KV130_RegisterStartingStateCallback)
        KV130_RegisterStartingStateCallback(&deviceStartingState);
    KV130_alloc();
    if (KV130_RegisterTimedCallback)
        KV130_RegisterTimedCallback(&deviceReportStamped);
    else
        KV130_RegisterCallback(&deviceReportArrived);
    KV130_RegisterLoggerCallback(&DeviceLoggerCallback);
    if (!KV130_RegisterStatusCallback) {
        LinkStatus unknown;
        unknown.state = LinkStatus::State::NoStatus;
        emit linkStatusChanged(unknown);
    }
}

ControllerBinding *ControllerBinding::active()
{
    const std::lock_guard lock(g_activeMutex);
    return g_active;
}

void ControllerBinding::deliverReports()
{
    // A wake-up that arrives while a turn is running (a differential's paint lets messages
    // run) must not start a second turn inside it: reports would overtake each other.
    if (m_delivering) {
        m_wokenMeanwhile = true;
        return;
    }
    // Nor while the core paints a differential for a key: the core would only queue them,
    // and a starting state must be applied before the lamps are told of it. The next turn
    // of the loop (after the paint) comes back.
    if (m_core.isPumping()) {
        QMetaObject::invokeMethod(this, &ControllerBinding::deliverReports, Qt::QueuedConnection);
        return;
    }
    // Nor while the journal is behind: its queue would grow by the flood's rate and drop
    // records at its bound. The ring fills meanwhile and the source waits for room.
    if (m_core.observerFallingBehind()) {
        QTimer::singleShot(CatchUpWait, this, &ControllerBinding::deliverReports);
        return;
    }
    m_delivering = true;
    m_wokenMeanwhile = false;
    const bool more = m_handoff->take(m_batch, ReportsPerTurn);
    deliverBatch();
    m_delivering = false;
    m_deliveredSinceTrim += m_batch.size();
    if (!more && m_deliveredSinceTrim >= FloodReports)
        m_trimAfterFlood.start();
    if (more || m_wokenMeanwhile)
        QMetaObject::invokeMethod(this, &ControllerBinding::deliverReports, Qt::QueuedConnection);
}

bool ControllerBinding::deliverRemainingAndClose(std::chrono::milliseconds bound)
{
    if (m_delivering || m_core.isPumping())
        return false;
    m_delivering = true;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!m_handoff->closeIfEmpty()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            m_handoff->close();
            break;
        }
        m_handoff->take(m_batch, ReportsPerTurn);
        if (m_batch.empty())
            std::this_thread::yield(); // a source was given room and has yet to use it
        deliverBatch();
    }
    m_delivering = false;
    return true;
}

void ControllerBinding::deliverBatch()
{
    for (const StampedReport &report : m_batch) {
        if (report.startingState) {
            const bool input1Active = report.input1State == 1;
            const bool input2Active = report.input2State == 1;
            m_core.SetStartingState(input1Active, input2Active);
            emit startingStatesApplied(input1Active, input2Active);
        } else {
            DeviceEventCallback(report.input2State, report.unused, report.input1State,
                                report.stamp);
        }
    }
}

} // namespace kv
