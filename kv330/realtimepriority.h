// Real-time scheduling for a reader thread whose wake-up is the only clock of its edges.
#pragma once

#include <sys/resource.h>

namespace kv {

// The SCHED_FIFO priority to ask for: wanted, lowered to the soft RLIMIT_RTPRIO when that
// allows some but less, and kept within the system's range [minimum, maximum]. With a limit
// of 0 it is wanted all the same: only a privileged process gets it then.
int realtimePriorityWithin(int wanted, rlim_t softLimit, int minimum, int maximum);

// Puts the calling thread on SCHED_FIFO at realtimePriorityWithin(wanted, ...) when the
// system allows it. Returns the priority it then runs at, or 0 when it was not allowed and
// the thread keeps its normal scheduling.
int raiseThreadToRealtime(int wanted);

} // namespace kv
