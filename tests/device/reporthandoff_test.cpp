// The report ring between the library's threads and the window thread: bounded, one
// wake-up per batch, a full ring holds its source back, closing releases it.
#include "device/reporthandoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace kv;

namespace {

StampedReport numbered(int n) { return { n % 2, 0, n, { 10, 0, 0, n % 1000 } }; }

TEST(ReportHandoff, WakesTheTakerOncePerBatchAndKeepsTheOrder)
{
    ReportHandoff handoff(8);
    std::vector<bool> wakes;
    for (int n = 0; n < 5; ++n) {
        bool wake = false;
        ASSERT_TRUE(handoff.put(numbered(n), wake));
        wakes.push_back(wake);
    }
    EXPECT_EQ(wakes, (std::vector<bool> { true, false, false, false, false }));

    std::vector<StampedReport> batch;
    EXPECT_TRUE(handoff.take(batch, 3)); // two more wait: the taker comes back by itself
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(batch[0].input1State, 0);
    EXPECT_EQ(batch[2].input1State, 2);
    bool wake = true;
    ASSERT_TRUE(handoff.put(numbered(5), wake));
    EXPECT_FALSE(wake);
    EXPECT_FALSE(handoff.take(batch, 100)); // empty now: the next put wakes the taker
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(batch[0].input1State, 3);
    EXPECT_EQ(batch[2].input1State, 5);
    ASSERT_TRUE(handoff.put(numbered(6), wake));
    EXPECT_TRUE(wake);
}

TEST(ReportHandoff, AFullRingHoldsItsSourceBackUntilThereIsRoom)
{
    ReportHandoff handoff(4);
    std::atomic<int> put { 0 };
    std::thread source([&] {
        for (int n = 0; n < 100; ++n) {
            bool wake = false;
            if (handoff.put(numbered(n), wake))
                ++put;
        }
    });
    // The source fills the ring and waits: nothing is dropped, nothing grows.
    std::vector<StampedReport> batch;
    std::vector<int> received;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (received.size() < 100 && std::chrono::steady_clock::now() < giveUp) {
        handoff.take(batch, 3);
        EXPECT_LE(batch.size(), 3u);
        for (const StampedReport &report : batch)
            received.push_back(report.input1State);
        std::this_thread::yield();
    }
    source.join();
    EXPECT_EQ(put.load(), 100);
    ASSERT_EQ(received.size(), 100u);
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(received[static_cast<std::size_t>(n)], n);
}

TEST(ReportHandoff, ClosingReleasesAWaitingSourceAndRefusesLaterReports)
{
    ReportHandoff handoff(1);
    bool wake = false;
    ASSERT_TRUE(handoff.put(numbered(0), wake));
    std::atomic<bool> accepted { true };
    std::thread source([&] { accepted = handoff.put(numbered(1), wake); });
    handoff.close();
    source.join();
    EXPECT_FALSE(accepted.load());
    EXPECT_FALSE(handoff.put(numbered(2), wake));
    // The one in the ring, the waiting one and the late one: none reached the taker.
    EXPECT_EQ(handoff.notDelivered(), 3u);
}

// Closing for a stop takes every report a source had read: one waiting for room keeps the
// hand-off open until it is in the ring and taken.
TEST(ReportHandoff, ClosesOnlyWhenNothingIsInTheRingOrWaitingForRoom)
{
    ReportHandoff handoff(2);
    std::atomic<int> put { 0 };
    std::thread source([&] {
        for (int n = 0; n < 3; ++n) {
            bool wake = false;
            if (handoff.put(numbered(n), wake))
                ++put;
        }
    });
    while (handoff.sourcesWaitingForRoom() == 0)
        std::this_thread::yield();
    EXPECT_FALSE(handoff.closeIfEmpty()); // two in the ring, the third waiting for room

    std::vector<StampedReport> batch;
    std::vector<int> received;
    while (!handoff.closeIfEmpty()) {
        handoff.take(batch, 100);
        for (const StampedReport &report : batch)
            received.push_back(report.input1State);
        std::this_thread::yield();
    }
    source.join();
    EXPECT_EQ(received, (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ(handoff.notDelivered(), 0u);
    bool wake = false;
    EXPECT_FALSE(handoff.put(numbered(3), wake));
    EXPECT_EQ(handoff.notDelivered(), 1u);
}

} // namespace
