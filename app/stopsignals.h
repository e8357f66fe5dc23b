// SIGTERM, SIGINT and SIGHUP: the system's requests to stop, taken on the window thread and
// answered as the Exit button is.
#pragma once

#include "base/uniquefd.h"

#include <QObject>

#include <cstdio>

class QSocketNotifier;

namespace kv {

class TMainForm;

// Blocks the stop signals in the calling thread. Call it first in main(), before any thread
// is started, so that every thread inherits the block and the signals wait for StopSignals.
void blockStopSignals();

// Reads the blocked stop signals through a signalfd on the window thread, so their handling
// may do anything a slot may. Where no signalfd can be had, the signals are unblocked again
// in this thread and keep their default action.
class StopSignals final : public QObject
{
    Q_OBJECT
public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    bool isValid() const { return m_fd.isValid(); }

signals:
    // One per signal taken, in the order they came.
    void received(int signalNumber);

private:
    void readSignals();

    UniqueFd m_fd;
    QSocketNotifier *m_notifier = nullptr;
};

// Ends the program for a stop signal the way Exit does: the main window writes the settings
// and closes, and the program is to end with the returned exit status (0; 1 when the settings
// could not be written). A refused write is told on `errors`, not in a box: nobody may be
// there to answer one, and the program must end regardless.
int closeForStopSignal(TMainForm &mainForm, int signalNumber, std::FILE *errors);

// Answers a stop signal: every report read from the controller goes through the core to the
// journal, then closeForStopSignal() closes, and the loop is told to end with its status. A
// signal that came in while the core paints a differential is answered from the loop, after
// the paint, so no report overtakes another.
void answerStopSignal(TMainForm &mainForm, int signalNumber, std::FILE *errors);

} // namespace kv
