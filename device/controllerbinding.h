// The binding between the controller library and the timing core: reports are stamped
// on the library's thread, with the source's own time where the library gives it, and
// handed to the window thread through a bounded ring, drained in turns of a few hundred.
#pragma once

#include "core/timingcore.h"
#include "core/wallclock.h"
#include "device/linkstatus.h"
#include "device/reporthandoff.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

namespace kv {

// Window thread. Forwards one controller report, stamped when it arrived, to the active
// binding's timing core as TrackInputEdges(input1State == 1, input2State == 1, stamp).
// Does nothing when no binding is active. Returns when the core has finished.
void DeviceEventCallback(std::int32_t input2State, std::int32_t unused, std::int32_t input1State,
                         const ClockReading &stamp);

// Any thread. The program keeps no log of its own: it ignores what the library passes.
void DeviceLoggerCallback(std::int32_t level, const char *message);

// The function a library without timed callbacks calls, on the library's thread. Reads
// the active binding's clock first, then hands the report with that reading to the
// window thread; waits while the hand-off is full.
void deviceReportArrived(std::int32_t input2State, std::int32_t unused, std::int32_t input1State);

// The function the library calls with the source's stamp (CLOCK_REALTIME), on the
// library's thread. The active binding's clock reads the stamp as it would read now; the
// report goes on with that reading as above. A null stamp reads the clock now.
void deviceReportStamped(std::int32_t input2State, std::int32_t unused, std::int32_t input1State,
                         const timespec *stamp);

// Owns nothing but the hand-over; parent-owned, lives on the window thread.
//
// The library's callback carries no context, so the binding that prepared the library
// last is the process's active binding (a process-wide pointer). Destroying it clears
// that pointer; reports arriving afterwards are dropped, and its undelivered ones die
// with it.
class ControllerBinding final : public QObject
{
    Q_OBJECT

public:
    // core and clock must outlive the binding; clock must be safe to read from the
    // library's thread. Create the binding on the window thread.
    ControllerBinding(TimingCore &core, WallClock &clock, QObject *parent = nullptr);
    ~ControllerBinding() override;

    // Prepares the library as the main window's show handler does: KV130_alloc,
    // KV130_RegisterTimedCallback(deviceReportStamped) when the library has that function,
    // else KV130_RegisterCallback(deviceReportArrived), and
    // KV130_RegisterLoggerCallback(DeviceLoggerCallback), once each, results ignored.
    // Makes this the active binding first, so no early report is lost.
    void prepareLibrary();

    TimingCore &core() const { return m_core; }

    // The active binding, or null. Window thread only.
    static ControllerBinding *active();

signals:
    // Window thread. The link's source or state changed (also once after prepareLibrary()).
    void linkStatusChanged(const kv::LinkStatus &status);
    // Window thread. A message of the library's logger, in the order the library gave them.
    // level: 0 debug, 1 info, 2 warning, 3 error.
    void libraryMessage(int level, const QString &message);
    // Window thread. The inputs' states read when the source was opened or reopened were
    // applied to the core as a starting point (edge flags set, no event recorded).
    void startingStatesApplied(bool input1Active, bool input2Active);

private:
    friend void deviceReportStamped(std::int32_t, std::int32_t, std::int32_t, const timespec *);
    // Library thread: puts the report into the ring and wakes the window thread when it was
    // asleep.
    static void handOver(ReportHandoff &handoff, const StampedReport &report);
    // Window thread: handles one turn of reports and comes back while more wait.
    void deliverReports();

    TimingCore &m_core;
    WallClock &m_clock;
    // Shared with a library thread that is waiting for room while the binding goes.
    std::shared_ptr<ReportHandoff> m_handoff;
    std::vector<StampedReport> m_batch;
    bool m_delivering = false;
    bool m_wokenMeanwhile = false;
};

} // namespace kv
