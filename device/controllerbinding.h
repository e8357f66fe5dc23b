// The binding between the controller library and the timing core: reports are stamped
// on the library's thread, with the source's own time where the library gives it, and
// handed to the window thread through a bounded ring, drained in turns of a few hundred.
#pragma once

#include "core/linkstatus.h"
#include "core/timingcore.h"
#include "core/wallclock.h"
#include "device/reporthandoff.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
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

// Any thread. Hands the library's message (level 0 debug .. 3 error) to the active
// binding's window thread, in the order given, where it is emitted as libraryMessage.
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

// The function the library calls with the inputs' states read when its device was opened
// or reopened, on the library's thread. Goes into the same hand-off as the reports, so it
// keeps its place among them.
void deviceStartingState(std::int32_t input2State, std::int32_t unused, std::int32_t input1State,
                         const timespec *stamp);

// The function the library calls with its status (KV130StatusCallback), on any thread.
// Hands it to the active binding's window thread, where it is emitted as linkStatusChanged.
void deviceStatusChanged(std::int32_t source, const char *place, std::int32_t state,
                         std::int32_t clients, const char *detail, std::int32_t inputKnown);

// The library's status numbers in the program's terms; numbers it does not know are a
// failed link, said so in the detail.
LinkStatus linkStatusOf(std::int32_t source, const char *place, std::int32_t state,
                        std::int32_t clients, const char *detail, std::int32_t inputKnown);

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

    // Prepares the library as the main window's show handler does, once each, results
    // ignored: KV130_RegisterStatusCallback(deviceStatusChanged) and
    // KV130_RegisterStartingStateCallback(deviceStartingState) where the library has them
    // (looked up like the timed callback), KV130_alloc,
    // KV130_RegisterTimedCallback(deviceReportStamped) when the library has that function,
    // else KV130_RegisterCallback(deviceReportArrived), and
    // KV130_RegisterLoggerCallback(DeviceLoggerCallback). Makes this the active binding
    // first, so no early report, status or message is lost. A library without the status
    // function gives linkStatusChanged with State::NoStatus, at once.
    void prepareLibrary();

    TimingCore &core() const { return m_core; }

    // Window thread, for the program's end. Delivers what the source has read: every report
    // in the hand-off and those of sources waiting for room, turn after turn, until none is
    // left or `bound` has passed; then the hand-off refuses every later report. False, with
    // nothing done, while a turn runs or the core paints a differential (a stop that came in
    // through the paint): call again from the loop, so no report overtakes another.
    bool deliverRemainingAndClose(std::chrono::milliseconds bound);
    // Reports read from the source that never reached the core: left at the bound, or
    // refused once the hand-off was closed.
    std::uint64_t reportsNotDelivered() const { return m_handoff->notDelivered(); }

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
    friend void deviceStartingState(std::int32_t, std::int32_t, std::int32_t, const timespec *);
    // Library thread: puts the report into the ring and wakes the window thread when it was
    // asleep.
    static void handOver(ReportHandoff &handoff, const StampedReport &report);
    // Window thread: handles one turn of reports and comes back while more wait. Waits
    // while the core paints a differential, so a starting state is applied, and said to
    // be, in its turn.
    void deliverReports();
    // Window thread: hands the taken batch to the core, in order.
    void deliverBatch();

    TimingCore &m_core;
    WallClock &m_clock;
    // Shared with a library thread that is waiting for room while the binding goes.
    std::shared_ptr<ReportHandoff> m_handoff;
    std::vector<StampedReport> m_batch;
    // Reports delivered since the heap was last given back; see deliverReports().
    std::uint64_t m_deliveredSinceTrim = 0;
    QTimer m_trimAfterFlood;
    bool m_delivering = false;
    bool m_wokenMeanwhile = false;
};

} // namespace kv
