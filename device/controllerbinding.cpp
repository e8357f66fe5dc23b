// The binding between the controller library and the timing core.
#include "device/controllerbinding.h"

#include "device/kv330api.h"

#include <QMetaObject>

#include <mutex>

// A library from before the timed callback lacks this function: the weak reference is
// then null, and the reports come through the plain callback, stamped on arrival.
extern "C" int KV130_RegisterTimedCallback(KV130TimedEventCallback callback) __attribute__((weak));

namespace kv {

namespace {

// Reports on their way to the window thread at most; a flood beyond it waits in the
// library (and the socket) instead of in memory.
constexpr std::size_t HandoffCapacity = 4096;
// Reports handled per turn of the window thread: other messages (paints, keys, timers)
// get their turn in between, so a flood cannot freeze the window.
constexpr std::size_t ReportsPerTurn = 256;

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

void DeviceLoggerCallback(std::int32_t /*level*/, const char * /*message*/) { }

void deviceReportArrived(std::int32_t input2State, std::int32_t unused, std::int32_t input1State)
{
    deviceReportStamped(input2State, unused, input1State, nullptr);
}

void deviceReportStamped(std::int32_t input2State, std::int32_t unused, std::int32_t input1State,
                         const timespec *sourceStamp)
{
    StampedReport report { input2State, unused, input1State, {} };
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
    KV130_alloc();
    if (KV130_RegisterTimedCallback)
        KV130_RegisterTimedCallback(&deviceReportStamped);
    else
        KV130_RegisterCallback(&deviceReportArrived);
    KV130_RegisterLoggerCallback(&DeviceLoggerCallback);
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
    m_delivering = true;
    m_wokenMeanwhile = false;
    const bool more = m_handoff->take(m_batch, ReportsPerTurn);
    for (const StampedReport &report : m_batch)
        DeviceEventCallback(report.input2State, report.unused, report.input1State, report.stamp);
    m_delivering = false;
    if (more || m_wokenMeanwhile)
        QMetaObject::invokeMethod(this, &ControllerBinding::deliverReports, Qt::QueuedConnection);
}

} // namespace kv
