// The few ioctls of a Linux input device (evdev) the input reader needs.
#pragma once

#include "base/uniquefd.h"
#include "kv330/inputdevicereader.h"

#include <optional>
#include <string>

namespace kv {

struct OpenedInputDevice
{
    UniqueFd fd; // invalid on failure
    std::string error;
    // The failure will not go away by trying again: the path is some other kind of file.
    // Otherwise (not there, no access yet, going away) it may be opened later.
    bool lasting = false;
    bool isDevice = false; // false for a FIFO (recorded events); no ioctls then
};

// Opens path read-only and non-blocking. A character device must answer EVIOCGVERSION
// (so a wrong path never has its bytes taken for events) and have its events stamped on
// CLOCK_REALTIME (EVIOCSCLOCKID); a FIFO is accepted as a stream of recorded input_event
// records, whose times are taken as they were written.
OpenedInputDevice openInputDevice(const std::string &path);

// EVIOCGRAB: while grabbed, the device's events reach nobody else (no typing into the
// desktop). Empty result on success, else the reason.
std::optional<std::string> grabInputDevice(int fd);

// EVIOCGKEY: the pressed state of key1 and key2; empty when the device cannot say.
std::optional<KeyStates> queryInputKeys(int fd, int key1, int key2);

} // namespace kv
