// The program's four windows, created in their fixed order and wired together.
#pragma once

#include "ui/configureform.h"
#include "ui/displayform.h"
#include "ui/logform.h"
#include "ui/mainform.h"

// Members are created in declaration order (main, log, configuration, readout) and
// destroyed in reverse. All but the main window start hidden.
struct ProgramWindows
{
    explicit ProgramWindows(kv::WallClock &clock);

    TMainForm MainForm;
    TLogForm LogForm;
    TConfigureForm ConfigureForm;
    TDisplayForm DisplayForm;
};
