// Following one lane through the sample meet: each measurement labelled with its event, heat,
// lane, leg and swimmer from the start list, the heat moving on once the lane has what it
// expects, and anything beyond kept as "extra".
#include "meet/heatfollower.h"
#include "meet/startlistfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kv;

namespace {

const StartList &sampleMeet()
{
    // A function-local static, so the sample file is read once and every test shares the same
    // StartList.
    static const LenexRead read = loadStartList(QStringLiteral(KV_SAMPLE_START_LIST));
    EXPECT_TRUE(read.startList) << read.error.toStdString();
    return *read.startList;
}

// "event/heat/lane/leg/athlete/note" of a measurement's labels.
std::string labelText(const MeetLabels &labels)
{
    // The separator is added only once text is non-empty, and empty fields leave adjacent slashes,
    // e.g. "2/1/3///extra" for a label with no leg and no athlete.
    std::string text;
    for (const LabelField field : { LabelField::Event, LabelField::Heat, LabelField::Lane,
                                    LabelField::Leg, LabelField::Athlete, LabelField::Note })
        text += (text.empty() ? "" : "/") + labels.labels[field];
    return text;
}

// Short names for the three measurement kinds, used across the tables below.
constexpr MeasurementKind Takeover = MeasurementKind::RelayTakeover;
constexpr MeasurementKind Start = MeasurementKind::StartReaction;
constexpr MeasurementKind Backstroke = MeasurementKind::BackstrokeStart;

// The sample's heats in order: event 1 heats 1-2, event 2 (4 x 100 free relay) heats 1-3,
// event 3 (100 back) heat 1, event 4 (4 x 50 medley relay, three swimmers named in lane 5)
// heat 1.
constexpr std::size_t FirstRelayHeat = 2;

} // namespace

// Lane 4 follows a four-swimmer relay, which expects three takeovers (legs 2 to 4) and one start
// (leg 1).
TEST(HeatFollower, TakeoversAreTheOutgoingSwimmersAndTheHeatMovesOn)
{
    const StartList &meet = sampleMeet();
    HeatFollower follower(meet, 4);
    ASSERT_TRUE(follower.setHeat(meet.heatsInOrder()[FirstRelayHeat]));
    EXPECT_EQ(follower.expected(Takeover), 3);
    EXPECT_EQ(follower.expected(Start), 1);
    std::vector<std::string> got;
    // The fourth takeover finds heat 1 already full, so the follower moves on by itself and labels
    // it for heat 2.
    for (int i = 0; i < 4; ++i)
        got.push_back(labelText(follower.take(Takeover)));
    // The start goes to leg 1, which in heat 2's lane 4 is Clara Keller.
    got.push_back(labelText(follower.take(Start)));
    EXPECT_EQ(got,
              (std::vector<std::string> {
                  "2/1/4/2/Ben Jansen/",
                  "2/1/4/3/Clara Keller/",
                  "2/1/4/4/David Lund/",
                  // Heat 1 had its three takeovers: heat 2 is on.
                  "2/2/4/2/David Lund/",
                  "2/2/4/1/Clara Keller/",
              }));
    // heat() now points at heat number 2 of the same event.
    EXPECT_EQ(meet.heat(*follower.heat()).number, 2);
}

TEST(HeatFollower, WhatTheHeatDoesNotExpectIsKeptAsExtra)
{
    const StartList &meet = sampleMeet();
    const std::vector<HeatPlace> heats = meet.heatsInOrder();
    struct Step
    {
        const char *name;
        std::size_t heat;
        int lane;
        bool advances;
        std::vector<MeasurementKind> kinds;
        std::vector<std::string> labels;
    };
    // Heat indexes follow the sample order: 0 is event 1 heat 1, 5 is the backstroke heat and 6 is
    // the medley relay. An unwanted measurement keeps event, heat and lane but gets "extra" and no
    // leg or athlete. The unnamed fourth medley swimmer still gets leg 4 and is not extra.
    const Step steps[] = {
        { "FourthTakeoverWithoutMovingOn",
          FirstRelayHeat,
          3,
          false,
          { Takeover, Takeover, Takeover, Takeover },
          { "2/1/3/2/Ben Berg/", "2/1/3/3/Clara Conrad/", "2/1/3/4/David Dorn/",
            "2/1/3///extra" } },
        { "EmptyLane",
          FirstRelayHeat,
          2,
          true,
          { Takeover, Start },
          { "2/1/2///extra", "2/1/2///extra" } },
        { "BackstrokeEventTakesTheBackstrokeStart",
          5,
          3,
          false,
          { Start, Backstroke, Backstroke },
          { "3/1/3///extra", "3/1/3/1/Anna Adler/", "3/1/3///extra" } },
        { "IndividualEventTakesNoTakeover",
          0,
          3,
          true,
          { Takeover, Start },
          { "1/1/3///extra", "1/1/3/1/Ben Berg/" } },
        { "RelayWithASwimmerNotNamedYet",
          6,
          5,
          false,
          { Takeover, Takeover, Takeover },
          { "4/1/5/2/Greta Wagner/", "4/1/5/3/Felix Vogel/", "4/1/5/4//" } },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        HeatFollower follower(meet, step.lane);
        follower.setAdvancesByItself(step.advances);
        ASSERT_TRUE(follower.setHeat(heats[step.heat]));
        std::vector<std::string> got;
        for (const MeasurementKind kind : step.kinds) {
            const MeetLabels labels = follower.take(kind);
            // Each label's expected flag must be false exactly when its note reads "extra".
            EXPECT_EQ(labels.expected, labels.labels[LabelField::Note] != "extra");
            got.push_back(labelText(labels));
        }
        EXPECT_EQ(got, step.labels);
    }
}

TEST(HeatFollower, HeatsStepWithinTheMeetAndCountAfresh)
{
    const StartList &meet = sampleMeet();
    HeatFollower follower(meet, 4);
    follower.setAdvancesByItself(false);
    // A new follower stands at the first heat of the meet, so there is no previous heat.
    EXPECT_FALSE(follower.previousHeat());
    EXPECT_EQ(meet.eventOf(*follower.heat()).number, 1);
    // Two steps reach index 2, the first relay heat.
    for (std::size_t i = 0; i < FirstRelayHeat; ++i)
        EXPECT_TRUE(follower.nextHeat());
    follower.take(Takeover);
    EXPECT_EQ(follower.taken(Takeover), 1);
    EXPECT_TRUE(follower.nextHeat());
    // Changing heat resets the counts, so the taken takeover is not carried over.
    EXPECT_EQ(follower.taken(Takeover), 0);
    EXPECT_TRUE(follower.previousHeat());
    // Back in heat 1, counting starts again from the first takeover, which is leg 2.
    EXPECT_EQ(labelText(follower.take(Takeover)), "2/1/4/2/Ben Jansen/");
    // nextHeat returns false at the last heat and leaves the follower there.
    while (follower.nextHeat()) { }
    EXPECT_EQ(meet.eventOf(*follower.heat()).number, 4);
}
