// Program-wide settings of the application object, shared by the program and its
// start-up measurement.
#pragma once

namespace kv {

// Title, desktop entry name, icon, ending the program with the main window rather than
// with the last visible window, no key releases from the X server for auto-repeat, and the
// X screen's own colormap for every window.
// Call right after creating the QApplication, before the program's windows.
void setUpApplication();

// The application's name, which names its data folder (the journal's); also for the exports
// that run without the windows. Call right after creating the application object.
void setApplicationIdentity();

} // namespace kv
