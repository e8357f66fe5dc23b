// The words of the link status strip: plain functions of what the controller link reports.
#pragma once

#include "core/chatterwatch.h"
#include "core/eventkind.h"
#include "core/linkstatus.h"
#include "core/wallclock.h"

#include <QString>

namespace kv {

// Where the inputs come from: "simulator socket /run/user/1000/kv330.sock",
// "serial /dev/ttyUSB0", "input device /dev/input/event5"; "unknown" when the library
// gives no status.
QString linkSourceText(const LinkStatus &status);

// Whether the source works, in plain words: "listening, 2 clients connected", "device open",
// "device away: waiting for it to come back", "not served: <why> (tried again every second)"
// for the socket, ... followed by the detail in brackets
// ("failed: <detail>" for a source that cannot work).
QString linkStateText(const LinkStatus &status);

// "Touchpad", "Starting Block", "Start System", "Push Button", or "type 7" for a number
// that is none of these.
QString inputTypeName(InputType type);

// An input lamp's caption: "1 Touchpad".
QString inputLampText(int input, InputType type);

// A message of the library's logger with its level: "error: cannot open /dev/ttyUSB0".
// Levels 0 to 3 are debug, info, warning and error; others are given as numbers.
QString libraryMessageText(int level, const QString &message);

// For the journal, when an input the controller held can no longer be told:
// "input 2 was held and its state is now unknown (listening, 1 client connected (the client
// that held input 2 left: ...)); no release is recorded".
QString heldInputUnknownText(int input, const LinkStatus &status);

// Said once on native Wayland, where a window can neither place itself nor stay on top.
QString nativeWaylandText();

// "input 1 chatters: 34 changes in 1 s at 10:04:05 — check the contact or cable".
QString chatterWarningText(const ChatterWarning &warning, const ClockReading &at);

} // namespace kv
