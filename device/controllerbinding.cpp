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

// Guards the active binding against being destroyed on the window thread while the
// library's thread posts to it. Only the hand-over takes it; the window thread's
// handling of a report takes no lock.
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
                         const timespec *stamp)
{
    const std::lock_guard lock(g_activeMutex);
    if (g_active)
        g_active->post(input2State, unused, input1State, stamp);
}

ControllerBinding::ControllerBinding(TimingCore &core, WallClock &clock, QObject *parent)
    : QObject(parent)
    , m_core(core)
    , m_clock(clock)
{
}

ControllerBinding::~ControllerBinding()
{
    const std::lock_guard lock(g_activeMutex);
    if (g_active == this)
        g_active = nullptr;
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

void ControllerBinding::post(std::int32_t input2State, std::int32_t unused,
                             std::int32_t input1State, const timespec *sourceStamp)
{
    // Its time is when the source saw it, else when it reached us; never when the window
    // thread gets round to it.
    const ClockReading stamp = sourceStamp ? m_clock.readingOf(*sourceStamp) : m_clock.now();
    // One posted message per report: Qt delivers posted events in order, and a report
    // can be handled inside the core's own message processing.
    QMetaObject::invokeMethod(
        this,
        [input2State, unused, input1State, stamp] {
            DeviceEventCallback(input2State, unused, input1State, stamp);
        },
        Qt::QueuedConnection);
}

} // namespace kv
