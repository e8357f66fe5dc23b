// A chattering input: reports keep arriving while each differential's readout is painted.
// They must be handled once each, in arrival order, exactly as if none had come during a
// paint, without the core's work ever nesting inside itself.
#include "core/timingcore.h"
#include "tests/common/corerig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace kv;
using kv::test::CoreRigOf;
using kv::test::readingAt;

namespace {

struct TimedReport
{
    bool input1Active;
    bool input2Active;
    int atMs;
};

// Two touchpads with a bouncing contact, one report per millisecond: "1 0", "1 1", "0 0",
// "0 0", over and over.
std::vector<TimedReport> chatter(int count)
{
    static constexpr bool pattern[4][2]
        = { { true, false }, { true, true }, { false, false }, { false, false } };
    std::vector<TimedReport> reports;
    for (int i = 0; i < count; ++i)
        reports.push_back({ pattern[i % 4][0], pattern[i % 4][1], 36'000'000 + i });
    return reports;
}

// Each time the readout is painted, the next few reports arrive meanwhile.
class ArrivingPump final : public MessagePump
{
public:
    static constexpr bool KeepsJournal = false;

    explicit ArrivingPump(kv::test::Journal *) { }
    void processPendingMessages() override
    {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        for (int i = 0; i < perPaint && deliver; ++i)
            deliver();
        --depth;
    }

    int perPaint = 0;
    std::function<void()> deliver; // hands over the next report, if any
    int depth = 0;
    int maxDepth = 0;
};

using Rig = CoreRigOf<ArrivingPump>;

struct Outcome
{
    std::vector<std::string> events; // "D1@36000.012000"
    std::vector<double> differentials;
    int grid1Rows = 0;
    int grid2Rows = 0;
};

Outcome run(const std::vector<TimedReport> &reports, int arrivingPerPaint)
{
    Rig rig;
    rig.setTypes(InputKind::Touchpad, InputKind::Touchpad);
    std::size_t next = 0;
    const auto handNext = [&] {
        if (next < reports.size()) {
            const TimedReport &report = reports[next++];
            rig.core.TrackInputEdges(report.input1Active, report.input2Active,
                                     readingAt(report.atMs));
        }
    };
    rig.pump.perPaint = arrivingPerPaint;
    rig.pump.deliver = handNext;
    while (next < reports.size())
        handNext();

    EXPECT_LE(rig.pump.maxDepth, 1);
    EXPECT_EQ(rig.core.pendingInputCount(), 0u);
    Outcome outcome;
    for (const RecordedEvent &event : rig.observer.events)
        outcome.events.push_back(std::string(event.kind == EventKind::Down ? "D" : "U")
                                 + std::to_string(event.input) + "@"
                                 + std::to_string(event.clockTime));
    for (const EvaluatedDifferential &differential : rig.observer.differentials)
        outcome.differentials.push_back(differential.d);
    outcome.grid1Rows = rig.grid1.rowCount();
    outcome.grid2Rows = rig.grid2.rowCount();
    return outcome;
}

TEST(InputDuringPaint, ChatterIsHandledInArrivalOrderAsIfNoneHadComeDuringAPaint)
{
    const std::vector<TimedReport> reports = chatter(10'000);
    const Outcome sequential = run(reports, 0);
    ASSERT_FALSE(sequential.differentials.empty());

    for (const int arriving : { 1, 3, 50 }) {
        SCOPED_TRACE(arriving);
        const Outcome during = run(reports, arriving);
        EXPECT_EQ(during.events, sequential.events);
        EXPECT_EQ(during.differentials, sequential.differentials);
        EXPECT_EQ(during.grid1Rows, sequential.grid1Rows);
        EXPECT_EQ(during.grid2Rows, sequential.grid2Rows);
    }
}

} // namespace
