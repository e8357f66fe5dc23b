// The program's windows, created in their fixed order and wired together, with the
// session journal and the exchange timeline beside them.
#pragma once

#include "app/journallinkevidence.h"
#include "app/secondcopy.h"
#include "core/linkevidence.h"
#include "core/outputs.h"
#include "storage/sessionjournal.h"
#include "ui/history/historywindow.h"
#include "ui/keyrepeat/keyrepeat.h"
#include "ui/measuring/configureform.h"
#include "ui/measuring/displayform.h"
#include "ui/measuring/keyarrivalclock.h"
#include "ui/measuring/logform.h"
#include "ui/measuring/mainform.h"
#include "ui/measuring/timelinewindow.h"
#include "ui/meet/meetwindow.h"

#include <QString>

#include <cstdio>
#include <memory>

namespace kv {

// Members are created in declaration order (the key clock; main, log, configuration,
// readout; then the timeline, the journal, the history, the meet, the link's evidence, the endpoint
// between copies and the key release filter) and destroyed in reverse. All but the main
// window start hidden. The journal keeps the events and differentials, the controller
// library's messages, the chatter warnings and the labels given in the History window
// (Alt+H), which reads the journal back, or by the Meet window (Alt+M) from the start list. The link's evidence watches for chatter and takes
// the library's messages, and tells both the journal and the link status strip.
struct ProgramWindows
{
    // The journal writes its day files into `journalDirectory`. With a lane (1 to 10; 0 for
    // none), the settings, the Next labels and the journal's day files are that lane's.
    ProgramWindows(WallClock &clock, const QString &journalDirectory, int lane = 0);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows &) = delete;
    ProgramWindows &operator=(const ProgramWindows &) = delete;

    // For the end of the program, once the loop has ended: delivers the reports the
    // controller's source has read, then closes the journal. What could not be recorded or
    // written is said on `errors` and noted in the journal (or, when it cannot be written, for
    // its next start). True when nothing was lost.
    bool closeJournal(std::FILE *errors);

    // The given clock, as the windows' core reads it: a key release held back to tell it
    // from auto-repeat keeps the time it arrived.
    KeyArrivalClock KeyClock;
    TMainForm MainForm;
    TLogForm LogForm;
    TConfigureForm ConfigureForm;
    TDisplayForm DisplayForm;
    TimelineWindow Timeline;
    SessionJournal Journal;
    HistoryWindow History;
    MeetWindow Meet;
    TimingObservers Observers;
    LinkEvidence Link;
    JournalLinkEvidence LinkJournal;
    // Serves or asks the endpoint between copies of the program.
    SecondCopy Copies;
    // On an X server that cannot be asked for detectable auto-repeat: the releases it sends
    // for auto-repeat, dropped.
    std::unique_ptr<RepeatReleaseFilter> RepeatReleases;
};

} // namespace kv
