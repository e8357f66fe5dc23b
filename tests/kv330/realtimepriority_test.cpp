// Real-time priority for the serial port's reader thread: the priority asked for within
// the limit, and what a thread gets with and without the system's permission. The cases
// that change the process's limits and user run in a child process each.
#include "kv330/realtimepriority.h"
#include "tests/common/casename.h"
#include "tests/common/childcheck.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace {

struct LimitCase
{
    const char *name;
    int wanted;
    rlim_t softLimit;
    int expected; // within the range 1..99
};

class RealtimePriorityWithinTest : public ::testing::TestWithParam<LimitCase>
{ };

TEST_P(RealtimePriorityWithinTest, AsksForWhatTheLimitAllows)
{
    const LimitCase &c = GetParam();
    EXPECT_EQ(kv::realtimePriorityWithin(c.wanted, c.softLimit, 1, 99), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, RealtimePriorityWithinTest,
    ::testing::Values(LimitCase { "Unlimited", 10, RLIM_INFINITY, 10 },
                      LimitCase { "LimitAboveWanted", 10, 50, 10 },
                      LimitCase { "LimitIsWanted", 10, 10, 10 },
                      LimitCase { "LimitBelowWanted", 10, 5, 5 },
                      LimitCase { "LimitOfOne", 10, 1, 1 },
                      // Only a privileged process gets it; asking costs nothing.
                      LimitCase { "NoneAllowedStillAsks", 10, 0, 10 },
                      LimitCase { "AboveTheSystemRange", 150, RLIM_INFINITY, 99 },
                      LimitCase { "BelowTheSystemRange", 0, RLIM_INFINITY, 1 }),
    kv::test::CaseName());

// What a new thread gets from raiseThreadToRealtime(wanted), and the scheduling it then has.
struct Raised
{
    int result = -1;
    int policy = -1;
    int priority = -1;
};

Raised raiseInNewThread(int wanted)
{
    Raised raised;
    std::thread([&raised, wanted] {
        raised.result = kv::raiseThreadToRealtime(wanted);
        sched_param parameters {};
        pthread_getschedparam(pthread_self(), &raised.policy, &parameters);
        raised.priority = parameters.sched_priority;
    }).join();
    return raised;
}

// Sets the limit and, when running as root, becomes an ordinary user (which drops every
// privilege), whose only way to real-time scheduling is the limit.
bool becomeOrdinaryUserWithLimit(rlim_t limit)
{
    const rlimit wanted { limit, limit };
    if (setrlimit(RLIMIT_RTPRIO, &wanted) != 0)
        return false;
    return geteuid() != 0 || setuid(65534) == 0;
}

// Whether becomeOrdinaryUserWithLimit(limit) works here: raising the hard limit needs a
// privilege that not every system (or container) gives. Tried in a child of its own.
bool canBecomeOrdinaryUserWithLimit(rlim_t limit)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(becomeOrdinaryUserWithLimit(limit) ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
        && WEXITSTATUS(status) == 0;
}

struct OrdinaryUserCase
{
    const char *name;
    rlim_t limit; // soft and hard RLIMIT_RTPRIO
    int priority; // what asking for 10 gives: 0 is normal scheduling
};

class RaiseThreadToRealtimeTest : public ::testing::TestWithParam<OrdinaryUserCase>
{ };

TEST_P(RaiseThreadToRealtimeTest, AnOrdinaryUserGetsWhatTheLimitAllowsElseNormalScheduling)
{
    const OrdinaryUserCase &c = GetParam();
    if (!canBecomeOrdinaryUserWithLimit(c.limit))
        GTEST_SKIP() << "the real-time priority limit cannot be raised to " << c.limit << " here";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [&c] {
        KV_CHECK(becomeOrdinaryUserWithLimit(c.limit));
        const Raised raised = raiseInNewThread(10);
        KV_CHECK(raised.result == c.priority);
        KV_CHECK(raised.policy == (c.priority > 0 ? SCHED_FIFO : SCHED_OTHER));
        KV_CHECK(c.priority == 0 || raised.priority == c.priority);
        return 0;
    };
    EXPECT_EXIT(std::exit(run()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Limits, RaiseThreadToRealtimeTest,
                         ::testing::Values(OrdinaryUserCase { "NoneAllowed", 0, 0 },
                                           OrdinaryUserCase { "LimitBelowWanted", 5, 5 }),
                         kv::test::CaseName());

} // namespace
