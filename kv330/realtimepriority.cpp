// Real-time scheduling for a reader thread.
#include "kv330/realtimepriority.h"

#include <algorithm>
#include <pthread.h>
#include <sched.h>

namespace kv {

int realtimePriorityWithin(int wanted, rlim_t softLimit, int minimum, int maximum)
{
    int priority = wanted;
    // A soft limit of 0 or RLIM_INFINITY leaves wanted as asked; only a positive limit below it
    // lowers it, so wanted 50 with a limit of 20 asks for 20, and with a limit of 80 still 50.
    if (softLimit != RLIM_INFINITY && softLimit > 0 && softLimit < static_cast<rlim_t>(wanted))
        priority = static_cast<int>(softLimit);
    return std::clamp(priority, minimum, maximum);
}

int raiseThreadToRealtime(int wanted)
{
    rlimit limit {};
    // A limit that cannot be read counts as 0, so wanted is asked for as it is.
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0)
        limit.rlim_cur = 0;
    const int minimum = sched_get_priority_min(SCHED_FIFO);
    const int maximum = sched_get_priority_max(SCHED_FIFO);
    // With no usable range for SCHED_FIFO, nothing is asked.
    if (minimum < 0 || maximum < minimum)
        return 0;
    sched_param parameters {};
    parameters.sched_priority = realtimePriorityWithin(wanted, limit.rlim_cur, minimum, maximum);
    // When the system refuses, the thread keeps its normal scheduling and 0 says so.
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters) != 0)
        return 0;
    return parameters.sched_priority;
}

} // namespace kv
