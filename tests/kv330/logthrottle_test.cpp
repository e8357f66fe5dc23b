// One message per reason per interval, with the count of the ones not told.
#include "kv330/logthrottle.h"

#include <gtest/gtest.h>

namespace {

using kv::LogThrottle;
using namespace std::chrono_literals;

TEST(LogThrottleTest, FloodIsToldOncePerIntervalWithTheCountOfTheRest)
{
    LogThrottle throttle;
    const LogThrottle::Clock::time_point start {};
    std::vector<std::string> told;
    for (int i = 0; i < 1000; ++i) {
        const auto at = start + std::chrono::milliseconds(i * 30); // 30 s in all
        if (auto message
            = throttle.note("uid 1001", "refused uid 1001 #" + std::to_string(i), 60s, at))
            told.push_back(*message);
        for (std::string &due : throttle.due(at))
            told.push_back(due);
    }
    ASSERT_EQ(told, (std::vector<std::string> { "refused uid 1001 #0" }));
    // A minute after the first, the rest are told as one: the newest and the count.
    EXPECT_TRUE(throttle.due(start + 59s).empty());
    EXPECT_EQ(
        throttle.due(start + 60s),
        (std::vector<std::string> { "refused uid 1001 #999 (and 998 more in the last minute)" }));
    EXPECT_TRUE(throttle.due(start + 200s).empty()) << "nothing left to tell";
    // Quiet since: the next one is told at once.
    EXPECT_EQ(throttle.note("uid 1001", "again", 60s, start + 201s), std::string("again"));
}

TEST(LogThrottleTest, ReasonsAreCountedApartAndAMessageAfterTheIntervalCarriesTheCount)
{
    LogThrottle throttle;
    const LogThrottle::Clock::time_point start {};
    EXPECT_EQ(throttle.note("too many", "turned away", 1s, start), std::string("turned away"));
    EXPECT_EQ(throttle.note("bad line", "bad", 1s, start + 100ms), std::string("bad"))
        << "another reason is told at once";
    EXPECT_FALSE(throttle.note("too many", "turned away", 1s, start + 200ms));
    EXPECT_FALSE(throttle.note("too many", "turned away", 1s, start + 300ms));
    EXPECT_EQ(throttle.note("too many", "turned away", 1s, start + 1s),
              std::string("turned away (and 2 more in the last second)"));
    EXPECT_TRUE(throttle.due(start + 1500ms).empty());
}

} // namespace
