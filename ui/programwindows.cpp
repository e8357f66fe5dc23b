/*
 * Builds the four windows, handing each what it needs from the main window, then attaches the
 * other three to the main window.
 */
#include "ui/programwindows.h"

ProgramWindows::ProgramWindows(kv::WallClock &clock)
    : MainForm(clock)
    , LogForm(MainForm.core(), &MainForm)
    , ConfigureForm(MainForm.WSGraphicList1())
    , DisplayForm(MainForm.displayGeometry(), MainForm.core(), &MainForm)
{
    MainForm.attachWindows(LogForm, ConfigureForm, DisplayForm);
}
