// The program's windows, created in their fixed order and wired together, with the
// session journal and the exchange timeline beside them.
#pragma once

#include "core/outputs.h"
#include "storage/sessionjournal.h"
#include "ui/configureform.h"
#include "ui/displayform.h"
#include "ui/logform.h"
#include "ui/mainform.h"
#include "ui/timelinewindow.h"

#include <QString>

namespace kv {

// Members are created in declaration order (main, log, configuration, readout; then the
// timeline and the journal) and destroyed in reverse. All but the main window start
// hidden.
struct ProgramWindows
{
    // The journal writes its day files into `journalDirectory`.
    ProgramWindows(WallClock &clock, const QString &journalDirectory);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows &) = delete;
    ProgramWindows &operator=(const ProgramWindows &) = delete;

    // Where the journal goes unless told otherwise: the program's data folder.
    static QString defaultJournalDirectory();

    TMainForm MainForm;
    TLogForm LogForm;
    TConfigureForm ConfigureForm;
    TDisplayForm DisplayForm;
    TimelineWindow Timeline;
    SessionJournal Journal;
    TimingObservers Observers;
};

} // namespace kv
