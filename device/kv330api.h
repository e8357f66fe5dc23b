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

// Status results of the calls below.
enum KV130Status : int { KV130_OK = 0, KV130_ERROR = -1 };

// Prepares the library: starts its report listener on its local socket. Calling it again
// changes nothing. KV130_ERROR when the listener cannot start (the reason goes to the
// logger callback, when one is registered, and to standard error).
KV330_API int KV130_alloc(void);

// Sets (or with null clears) the event callback; it replaces any earlier one. While a timed
// event callback is set, the reports go to that one instead.
KV330_API int KV130_RegisterCallback(KV130EventCallback callback);

// Sets (or with null clears) the timed event callback; it replaces any earlier one. While
// it is set, each report goes to it alone, never also to the event callback. Libraries
// older than this function lack it: a program that may meet one looks it up (a weak
// reference or dlsym) and uses the event callback when it is missing.
KV330_API int KV130_RegisterTimedCallback(KV130TimedEventCallback callback);

// Sets (or with null clears) the logger callback; it replaces any earlier one.
KV330_API int KV130_RegisterLoggerCallback(KV130LoggerCallback callback);

} // extern "C"
