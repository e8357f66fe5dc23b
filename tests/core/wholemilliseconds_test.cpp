// The clock has whole milliseconds: what the readout shows and where a burst starts depend
// only on the milliseconds between the edges, never on the time of day they happen at.
#include "core/pairrules.h"
#include "core/timingcore.h"
#include "tests/common/casename.h"
#include "tests/common/corerig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <vector>

using namespace kv;

namespace {

using InputKind::StartingBlock;
using InputKind::Touchpad;
using kv::test::MemoryReadout;
using kv::test::MemoryStats;
using kv::test::readingAt;
using kv::test::SettableClock;

// Keeps the last differential only, so that a long sweep needs no memory.
class LastDifferential final : public kv::TimingObserver
{
public:
    void eventRecorded(const kv::RecordedEvent &) override { }
    void differentialEvaluated(const kv::EvaluatedDifferential &differential) override
    {
        last = differential;
    }
    std::optional<kv::EvaluatedDifferential> last;
};

struct Outcome
{
    bool shown = false;
    Verdict verdict = Verdict::Acceptable;
    std::string text;
    double d = 0;
    std::string stats;
    friend bool operator==(const Outcome &, const Outcome &) = default;
};

std::ostream &operator<<(std::ostream &out, const Outcome &o)
{
    return out << (o.shown ? "shown " : "ignored ")
               << (o.verdict == Verdict::Acceptable ? "Acceptable" : "Early") << " \"" << o.text
               << "\" d=" << o.d << " stats=" << o.stats;
}

// A relay takeover, touchpad on input 1 and starting block on input 2: the pad touched at
// `touchMs` of the day and the block released `dMs` later (before the touch when negative),
// the earlier edge first.
Outcome takeover(int touchMs, int dMs)
{
    SettableClock clock;
    MemoryStats stats(nullptr);
    MemoryReadout readout(nullptr);
    LastDifferential observer;
    kv::TimingCore core(clock);
    core.setOutputs({ nullptr, nullptr, &stats, &readout, nullptr, &observer });
    core.setInputType(1, Touchpad);
    core.setInputType(2, StartingBlock);

    const auto touch = [&] {
        clock.setMilliseconds(touchMs);
        core.RecordInputEvent(1, EventKind::Down);
    };
    const auto release = [&] {
        clock.setMilliseconds(touchMs + dMs);
        core.RecordInputEvent(2, EventKind::Up);
    };
    if (dMs < 0) {
        release();
        touch();
    } else {
        touch();
        release();
    }

    Outcome outcome;
    if (!observer.last)
        return outcome;
    outcome.d = observer.last->d;
    outcome.stats = stats.cells()[4];
    if (observer.last->shown) {
        outcome.shown = true;
        outcome.verdict = observer.last->shown->verdict;
        outcome.text = readout.caption();
    }
    return outcome;
}

// 200 times of day spread over the whole day, with every kind of millisecond part; the
// touch of 12.747 s that once came out Early at 39 ms; and times at which a difference of
// clock times in seconds comes out a little above a whole 1 or 2 seconds.
std::vector<int> timesOfDay()
{
    std::vector<int> times;
    for (int k = 0; k < 196; ++k)
        times.push_back(1'000 + k * 440'000 + k * 7'919 % 1'000);
    times.push_back(12 * 3'600'000 + 12'747);
    times.push_back(675'161); // 00:11:15.161
    times.push_back(7'198'836); // 01:59:58.836
    times.push_back(65'535'524); // 18:12:15.524
    return times;
}

// What a takeover of `dMs` must show, worked out on whole numbers: accepted down to 39 ms
// early, an accepted early one as "-.0" and its truncated hundredths, everything else as
// hundredths rounded with halves up.
Outcome expectedTakeover(int dMs)
{
    Outcome o;
    o.shown = true;
    o.d = dMs / 1000.0;
    o.verdict = dMs >= -39 ? Verdict::Acceptable : Verdict::Early;
    char text[16];
    if (dMs < 0 && dMs >= -39) {
        std::snprintf(text, sizeof text, "-.0%d", -dMs / 10);
    } else {
        const int hundredths = ((dMs < 0 ? -dMs : dMs) + 5) / 10;
        std::snprintf(text, sizeof text, "%d.%02d", hundredths / 100, hundredths % 100);
    }
    o.text = text;
    o.stats = kv::formatGeneral(o.d, {});
    return o;
}

struct NamedCase
{
    const char *name;
    int dMs;
    Verdict verdict;
    const char *text;
    const char *stats; // StatsGrid row 4: d to the millisecond
};

class NamedTakeoverTest : public testing::TestWithParam<NamedCase>
{ };

TEST_P(NamedTakeoverTest, SameVerdictAndTextAtEveryTimeOfDay)
{
    const NamedCase &c = GetParam();
    for (const int touchMs : timesOfDay()) {
        const Outcome outcome = takeover(touchMs, c.dMs);
        ASSERT_TRUE(outcome.shown) << "touch at " << touchMs << " ms";
        EXPECT_EQ(outcome.verdict, c.verdict) << "touch at " << touchMs << " ms";
        EXPECT_EQ(outcome.text, c.text) << "touch at " << touchMs << " ms";
        EXPECT_EQ(outcome.d, c.dMs / 1000.0) << "touch at " << touchMs << " ms";
        EXPECT_EQ(outcome.stats, c.stats) << "touch at " << touchMs << " ms";
    }
}

constexpr auto Acceptable = Verdict::Acceptable;
constexpr auto Early = Verdict::Early;

INSTANTIATE_TEST_SUITE_P(
    Differences, NamedTakeoverTest,
    testing::Values(NamedCase { "EarlyBy45", -45, Early, "0.05", "-0.045" },
                    NamedCase { "EarlyBy40", -40, Early, "0.04", "-0.04" },
                    NamedCase { "EarlyBy39", -39, Acceptable, "-.03", "-0.039" },
                    NamedCase { "EarlyBy30", -30, Acceptable, "-.03", "-0.03" },
                    NamedCase { "EarlyBy20", -20, Acceptable, "-.02", "-0.02" },
                    NamedCase { "EarlyBy10", -10, Acceptable, "-.01", "-0.01" },
                    NamedCase { "EarlyBy9", -9, Acceptable, "-.00", "-0.009" },
                    NamedCase { "EarlyBy1", -1, Acceptable, "-.00", "-0.001" },
                    NamedCase { "Together", 0, Acceptable, "0.00", "0" },
                    NamedCase { "After4", 4, Acceptable, "0.00", "0.004" },
                    NamedCase { "After5", 5, Acceptable, "0.01", "0.005" },
                    NamedCase { "After15", 15, Acceptable, "0.02", "0.015" },
                    NamedCase { "After125", 125, Acceptable, "0.13", "0.125" },
                    NamedCase { "After300", 300, Acceptable, "0.30", "0.3" },
                    NamedCase { "After994", 994, Acceptable, "0.99", "0.994" },
                    NamedCase { "After995", 995, Acceptable, "1.00", "0.995" },
                    NamedCase { "After1005", 1005, Acceptable, "1.01", "1.005" },
                    NamedCase { "AtTheLimit", 2000, Acceptable, "2.00", "2" },
                    NamedCase { "EarlyAtTheLimit", -2000, Early, "2.00", "-2" }),
    kv::test::CaseName());

TEST(WholeMilliseconds, EveryDifferenceFromEarlyBy45ToAfter999)
{
    const std::vector<int> times = timesOfDay();
    int differing = 0;
    for (int dMs = -45; dMs <= 999; ++dMs) {
        const Outcome expected = expectedTakeover(dMs);
        for (const int touchMs : times) {
            const Outcome outcome = takeover(touchMs, dMs);
            if (outcome != expected) {
                if (++differing <= 10)
                    ADD_FAILURE() << dMs << " ms at " << touchMs << " ms of the day: " << outcome
                                  << ", expected " << expected;
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(WholeMilliseconds, BeyondTheLimitIsIgnoredAtEveryTimeOfDay)
{
    for (const int touchMs : timesOfDay()) {
        for (const int dMs : { 2001, -2001 }) {
            const Outcome outcome = takeover(touchMs, dMs);
            EXPECT_FALSE(outcome.shown) << dMs << " ms at " << touchMs << " ms of the day";
            EXPECT_EQ(outcome.d, dMs / 1000.0);
            EXPECT_EQ(outcome.stats, "");
        }
    }
}

// The down burst start of input 1 after Downs at the given offsets from `startMs`.
double burstStartAfter(int startMs, std::initializer_list<int> offsetsMs)
{
    kv::TimeSlots slots;
    for (const int offset : offsetsMs)
        slots.record(1, EventKind::Down, kv::clockTimeOf(readingAt(startMs + offset)));
    return slots.DownBurstStart[1];
}

TEST(WholeMilliseconds, BurstsAreMeasuredInWholeMillisecondsAtEveryTimeOfDay)
{
    for (const int startMs : timesOfDay()) {
        const double start = kv::clockTimeOf(readingAt(startMs));
        // A burst that spans exactly one second is not more than one second long.
        EXPECT_EQ(burstStartAfter(startMs, { 0, 1000, 1500 }), start) << startMs;
        EXPECT_EQ(burstStartAfter(startMs, { 0, 1001, 1500 }),
                  kv::clockTimeOf(readingAt(startMs + 1500)))
            << startMs;
        // An event exactly at the differential limit after the opening event still joins it;
        // one a millisecond later opens a new burst.
        EXPECT_EQ(burstStartAfter(startMs, { 0, 2000 }), start) << startMs;
        EXPECT_EQ(burstStartAfter(startMs, { 0, 2001 }), kv::clockTimeOf(readingAt(startMs + 2001)))
            << startMs;
    }
}

} // namespace
