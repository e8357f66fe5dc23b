// Program-wide settings of the application object, shared by the program and its
// start-up measurement.
#pragma once

namespace kv {

// Title, desktop entry name, icon, ending the program with the main window rather than
// with the last visible window, no key releases from the X server for auto-repeat, and the
// X screen's own colormap for every window.
// Call right after creating the QApplication, before the program's windows.
void setUpApplication();

} // namespace kv
