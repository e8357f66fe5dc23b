// kv330-sim monitor: reads the configured serial port or input device as the program would,
// and prints the live states, one line per change.
#pragma once

#include "kv330/reportline.h"

#include <ctime>
#include <ostream>
#include <string>

namespace kv {

// "10:04:05.123  input 1 pressed   input 2 released", in local time; with
// "  (read at opening)" after it for the states read when the device was (re)opened.
std::string monitorLine(const Report &report, const timespec &stamp, bool atOpening);

// Loads the configuration file as the library does (lane: that lane's file, as --lane N). The socket as the source (no file, or
// source = socket) is said on err with a pointer to the program, exit status 1; an unusable
// file is said line by line, status 2. Otherwise opens the device, reopening it whenever it
// comes back, prints each line on out and the device's messages on err, until SIGINT,
// SIGTERM or SIGHUP; status 0. Call before any other thread starts: it blocks those signals.
int runMonitor(std::ostream &out, std::ostream &err, int lane = 0);

} // namespace kv
