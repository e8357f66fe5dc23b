// The sixteen pair rules and the pair evaluation.
#include "core/pairrules.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

using kv::SlotKind;
using kv::SlotRef;

// A press is read from the input's DownBurstStart slot and a release from its UpTime slot.
constexpr SlotRef press(int input) { return { SlotKind::DownBurstStart, input }; }
constexpr SlotRef release(int input) { return { SlotKind::UpTime, input }; }

// The rule's d is first minus second; tolerance is what isTolerancePair should answer for the two
// types.
struct RuleCase
{
    InputType type1;
    InputType type2;
    SlotRef first;
    SlotRef second;
    bool tolerance;
};

// Distinct values in every slot, so a rule that picks a wrong slot gives a wrong d.
kv::TimeSlots distinctSlots()
{
    // Index 0 stays zero and is not an input; DownTime and UpBurstStart are filled too, so a rule
    // that read them would not give the expected d.
    kv::TimeSlots slots;
    slots.DownBurstStart = { 0, 10.0, 20.0 };
    slots.UpTime = { 0, 30.5, 41.25 };
    slots.DownTime = { 0, 55.0, 66.0 };
    slots.UpBurstStart = { 0, 77.0, 88.0 };
    return slots;
}

// Only the two kinds the rules use are handled; any other kind reads UpTime.
double valueOf(const SlotRef &ref, const kv::TimeSlots &slots)
{
    const auto i = static_cast<std::size_t>(ref.input);
    return ref.kind == SlotKind::DownBurstStart ? slots.DownBurstStart[i] : slots.UpTime[i];
}

class PairRuleTest : public testing::TestWithParam<RuleCase>
{ };

TEST_P(PairRuleTest, SelectsTheSlotsAndComputesD)
{
    const RuleCase &c = GetParam();
    const auto rule = kv::PairRules(c.type1, c.type2);
    // has_value is asserted so the dereferences below never run on an empty result.
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(rule->first.kind, c.first.kind);
    EXPECT_EQ(rule->first.input, c.first.input);
    EXPECT_EQ(rule->second.kind, c.second.kind);
    EXPECT_EQ(rule->second.input, c.second.input);

    const kv::TimeSlots slots = distinctSlots();
    const auto d = kv::evaluatePair(c.type1, c.type2, slots);
    ASSERT_TRUE(d.has_value());
    // For types 0 and 1 this is UpTime[2] minus DownBurstStart[1]: 41.25 - 10.0 = 31.25.
    EXPECT_EQ(*d, valueOf(c.first, slots) - valueOf(c.second, slots));

    EXPECT_EQ(kv::isTolerancePair(c.type1, c.type2), c.tolerance);
}

TEST_P(PairRuleTest, NeedsBothSlotsSet)
{
    const RuleCase &c = GetParam();
    // Zero marks a slot as unset; each of the rule's two slots is zeroed in turn on fresh slots,
    // and either one alone is enough to give no d.
    for (const SlotRef &empty : { c.first, c.second }) {
        kv::TimeSlots slots = distinctSlots();
        const auto i = static_cast<std::size_t>(empty.input);
        (empty.kind == SlotKind::DownBurstStart ? slots.DownBurstStart[i] : slots.UpTime[i]) = 0;
        EXPECT_FALSE(kv::evaluatePair(c.type1, c.type2, slots).has_value());
    }
}

// Only the pairs 0,1 and 1,0 allow tolerance; equal types 0, 2 and 3 compare the two presses, and
// two of type 1 compare the two releases.
INSTANTIATE_TEST_SUITE_P(AllSixteen, PairRuleTest,
                         testing::Values(RuleCase { 0, 0, press(2), press(1), false },
                                         RuleCase { 0, 1, release(2), press(1), true },
                                         RuleCase { 0, 2, release(1), press(2), false },
                                         RuleCase { 0, 3, press(2), press(1), false },
                                         RuleCase { 1, 0, release(1), press(2), true },
                                         RuleCase { 1, 1, release(1), release(2), false },
                                         RuleCase { 1, 2, release(1), press(2), false },
                                         RuleCase { 1, 3, release(1), press(2), false },
                                         RuleCase { 2, 0, release(2), press(1), false },
                                         RuleCase { 2, 1, release(2), press(1), false },
                                         RuleCase { 2, 2, press(2), press(1), false },
                                         RuleCase { 2, 3, release(2), press(1), false },
                                         RuleCase { 3, 0, press(2), press(1), false },
                                         RuleCase { 3, 1, release(2), press(1), false },
                                         RuleCase { 3, 2, release(1), press(2), false },
                                         RuleCase { 3, 3, press(2), press(1), false }));

TEST(PairRules, TypesOutsideTheFourSelectNoRule)
{
    const kv::TimeSlots slots = distinctSlots();
    // The types -1 and 4 lie outside the four, on either side, alone and together.
    for (const auto &[type1, type2] :
         { std::pair { 4, 0 }, { 0, 4 }, { -1, 1 }, { 1, -1 }, { 4, 4 }, { -1, -1 } }) {
        // The streamed pair names the failing case in gtest's output.
        EXPECT_FALSE(kv::PairRules(type1, type2).has_value()) << type1 << "," << type2;
        EXPECT_FALSE(kv::evaluatePair(type1, type2, slots).has_value());
        EXPECT_FALSE(kv::isTolerancePair(type1, type2));
    }
}

} // namespace
