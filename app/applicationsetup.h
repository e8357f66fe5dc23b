// Program-wide settings of the application object, shared by the program and its
// start-up measurement.
#pragma once

namespace kv {

// Title, desktop entry name, icon, and ending the program with the main window rather
// than with the last visible window. Call right after creating the QApplication.
void setUpApplication();

} // namespace kv
