// The controller library's C interface: prepare it, then receive input-state reports.
#pragma once

#include <cstdint>
#include <time.h>

#if defined(KV330_BUILDING_LIBRARY)
#define KV330_API __attribute__((visibility("default")))
#else
#define KV330_API
#endif

extern "C" {

// Called once per input-state report, on the library's own thread.
// input2State: input 2's state; unused: always 0; input1State: input 1's state.
// Exactly 1 means active (pressed); any other value means inactive.
typedef void (*KV130EventCallback)(std::int32_t input2State, std::int32_t unused,
                                   std::int32_t input1State);

// The same, with the moment the source saw the change on the system's real-time clock
// (CLOCK_REALTIME): when the report was sent to the socket, the input device's own time of
// the key event, or when the serial port's wait for a change returned. stamp is valid only
// during the call.
typedef void (*KV130TimedEventCallback)(std::int32_t input2State, std::int32_t unused,
                                        std::int32_t input1State, const struct timespec *stamp);

// Diagnostics of the library, on the library's own thread. level: 0 debug, 1 info,
// 2 warning, 3 error. message is valid only during the call.
typedef void (*KV130LoggerCallback)(std::int32_t level, const char *message);

// Where the inputs come from: the status callback's source.
enum KV130Source : int {
    KV130_SOURCE_SOCKET = 0, // the simulator socket
    KV130_SOURCE_SERIAL = 1, // a serial port's modem lines
    KV130_SOURCE_INPUT_DEVICE = 2, // two keys of an input device
};

// Whether the source works: the status callback's state.
enum KV130LinkState : int {
    KV130_LINK_STARTING = 0, // being prepared
    KV130_LINK_LISTENING = 1, // the socket accepts clients (see clients)
    KV130_LINK_OPEN = 2, // the serial port or input device is open and read
    // The device went away or cannot be opened yet, or the socket is not served (its folder
    // is not the user's alone, or another user's socket is in its place); tried every second.
    KV130_LINK_AWAY = 3,
    KV130_LINK_TAKEN = 4, // another copy of the program has the socket; tried every second
    KV130_LINK_FAILED = 5, // the source cannot work (detail says why); not tried again
};

// The status callback's inputKnown bits: set while that input's state is known. Clear while
// the source is away, taken or failed, and, with the socket listening, from when the client
// whose report was the newest leaves while that report held the input until the next report:
// nothing is reported for that input meanwhile, and no change is made up for it afterwards.
enum KV130InputKnown : int { KV130_INPUT1_KNOWN = 1, KV130_INPUT2_KNOWN = 2 };

// The link's status, whenever any of it changes, on a thread of the library (or, once, on
// the thread that registers the callback). place: the socket's, serial port's or input
// device's path; clients: simulator clients connected now (Listening); detail: the last
// error or note in plain words, possibly empty. Strings are valid only during the call.
typedef void (*KV130StatusCallback)(std::int32_t source, const char *place, std::int32_t state,
                                    std::int32_t clients, const char *detail,
                                    std::int32_t inputKnown);

// Status results of the calls below.
enum KV130Status : int { KV130_OK = 0, KV130_ERROR = -1 };

// Prepares the library: reads its configuration file and starts the one source it names,
// the simulator socket by default, or else the serial port or input device (the socket is
// then not served). Calling it again changes nothing. KV130_OK when the source works now;
// KV130_ERROR when it does not (the reason goes to the logger callback and to standard
// error); a device that is away and a socket that another copy of the program has are
// tried again every second all the same.
KV330_API int KV130_alloc(void);

// Sets (or with null clears) the event callback; it replaces any earlier one. While a timed
// event callback is set, the reports go to that one instead.
KV330_API int KV130_RegisterCallback(KV130EventCallback callback);

// Sets (or with null clears) the timed event callback; it replaces any earlier one. While
// it is set, each report goes to it alone, never also to the event callback. Libraries
// older than this function lack it: a program that may meet one looks it up (a weak
// reference or dlsym) and uses the event callback when it is missing.
KV330_API int KV130_RegisterTimedCallback(KV130TimedEventCallback callback);

// Sets (or with null clears) the logger callback; it replaces any earlier one. Messages from
// before the first logger callback (those of KV130_alloc) are kept, a few hundred at most,
// and handed to it first, in order.
KV330_API int KV130_RegisterLoggerCallback(KV130LoggerCallback callback);

// Sets (or with null clears) the status callback, and calls it at once with the status as
// it is. Libraries older than this function lack it: look it up (a weak reference or
// dlsym); without it there is no status.
KV330_API int KV130_RegisterStatusCallback(KV130StatusCallback callback);

// Sets (or with null clears) the starting-state callback. While it is set, the inputs'
// states read when the serial port or input device is opened or reopened go to it instead
// of the event callbacks, on the same thread and in order with the reports: they are a
// starting point to take as the inputs' state, not a change. With the socket, the first
// report after an input became unknown goes to it first (the unknown inputs as reported,
// the others as they were), then to the event callback as usual. Like the first report, they
// wait for an event callback to be registered. Libraries older than this function lack it
// (look it up as above); they hand those states to the event callbacks as reports.
KV330_API int KV130_RegisterStartingStateCallback(KV130TimedEventCallback callback);

} // extern "C"
