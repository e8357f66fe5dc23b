// Lenex documents read into a start list: the sample meet whole, unknown parts skipped, and
// each kind of broken document refused with its line and nothing of it kept.
#include "meet/lenexreader.h"

#include <gtest/gtest.h>

#include <QFile>

#include <string>

using namespace kv;

namespace {

QByteArray sample()
{
    // If the open fails, the expectation is recorded and readAll returns an empty array.
    QFile file(QStringLiteral(KV_SAMPLE_START_LIST));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// A meet of one relay event with one heat, and what a test puts in its places.
QByteArray meet(const std::string &event, const std::string &clubs, const std::string &prolog = {})
{
    return QByteArray::fromStdString(
        prolog + "<LENEX version=\"3.0\">\n<MEETS>\n<MEET name=\"M\">\n<SESSIONS>\n"
        + "<SESSION number=\"1\"><EVENTS>\n" + event + "</EVENTS></SESSION>\n</SESSIONS>\n<CLUBS>\n"
        + clubs + "</CLUBS>\n</MEET>\n</MEETS>\n</LENEX>\n");
}

// Event id 7 with number 2, holding heat id 70 with number 1; entries must name these ids.
const std::string RelayEvent = "<EVENT eventid=\"7\" number=\"2\">\n"
                               "<SWIMSTYLE distance=\"100\" relaycount=\"4\" stroke=\"FREE\"/>\n"
                               "<HEATS><HEAT heatid=\"70\" number=\"1\"/></HEATS>\n</EVENT>\n";
const std::string Athletes
    = "<ATHLETES>\n<ATHLETE athleteid=\"1\" firstname=\"Ann\" lastname=\"A\" gender=\"F\" "
      "birthdate=\"2010-01-01\"/>\n<ATHLETE athleteid=\"2\" firstname=\"Bo\" lastname=\"B\" "
      "gender=\"M\" birthdate=\"2010-01-01\"/>\n</ATHLETES>\n";

std::string relay(const std::string &entry)
{
    return "<CLUB name=\"C\"><RELAYS><RELAY name=\"C 1\"><ENTRIES>\n" + entry
        + "</ENTRIES></RELAY></RELAYS>\n" + Athletes + "</CLUB>\n";
}

} // namespace

TEST(LenexReader, SampleMeetIsReadWhole)
{
    const LenexRead read = readLenex(sample());
    ASSERT_TRUE(read.startList) << read.error.toStdString();
    const StartList &meet = *read.startList;
    EXPECT_EQ(meet.meetName, QStringLiteral("Sample Spring Meet"));
    ASSERT_EQ(meet.sessions.size(), 2u);
    EXPECT_EQ(meet.sessions[1].date, QStringLiteral("2027-03-14"));
    // Seven heats in all: 2 + 3 + 1 + 1.
    EXPECT_EQ(meet.heatsInOrder().size(), 7u);
    EXPECT_EQ(meet.athletes.size(), 24u);

    // event() and heatPlace() look up by Lenex id (102, 1022), not by event or heat number.
    const MeetEvent *relayEvent = meet.event(102);
    ASSERT_TRUE(relayEvent);
    EXPECT_TRUE(relayEvent->isRelay());
    EXPECT_EQ(relayEvent->number, 2);
    ASSERT_EQ(relayEvent->heats.size(), 3u);
    const auto heat = meet.heatPlace(1022);
    ASSERT_TRUE(heat);
    EXPECT_EQ(meet.heat(*heat).number, 2);
    // Lanes 3, 4 and 5, in lane order.
    const MeetEntry *lane4 = meet.entryIn(*heat, 4);
    ASSERT_TRUE(lane4);
    EXPECT_EQ(lane4->relayName, QStringLiteral("LVA 2"));
    EXPECT_EQ(lane4->club, QStringLiteral("Lakeview Aquatics"));
    ASSERT_EQ(lane4->swimmers.size(), 4u);
    QStringList order;
    for (const RelaySwimmer &swimmer : lane4->swimmers)
        order.push_back(meet.athlete(swimmer.athleteId)->fullName());
    EXPECT_EQ(order.join(u','), QStringLiteral("Clara Keller,David Lund,Eva Moser,Felix Nagel"));
    // A lane with no entry gives nullptr.
    EXPECT_EQ(meet.entryIn(*heat, 2), nullptr);

    // A medley relay with three of its four swimmers named.
    const auto medley = meet.heatPlace(2021);
    ASSERT_TRUE(medley);
    ASSERT_TRUE(meet.entryIn(*medley, 5));
    EXPECT_EQ(meet.entryIn(*medley, 5)->swimmers.size(), 3u);
    // An individual backstroke entry.
    const auto back = meet.heatPlace(2011);
    ASSERT_TRUE(back);
    EXPECT_TRUE(meet.eventOf(*back).isBackstroke());
    const MeetEntry *swimmer = meet.entryIn(*back, 3);
    ASSERT_TRUE(swimmer);
    EXPECT_FALSE(swimmer->isRelay());
    EXPECT_EQ(meet.athlete(swimmer->athleteId)->fullName(), QStringLiteral("Anna Adler"));
}

TEST(LenexReader, UnknownElementsAndAttributesAreSkipped)
{
    // An unknown EXTRA element is skipped whole, together with the EVENT inside it, as is each
    // unknown attribute and each unknown child of a known element.
    const std::string event
        = "<EXTRA a=\"1\"><EVENT eventid=\"9\" number=\"1\"/></EXTRA>\n"
          "<EVENT eventid=\"7\" number=\"2\" odd=\"x\">\n<FEES><FEE value=\"1\"/></FEES>\n"
          "<SWIMSTYLE distance=\"100\" relaycount=\"4\" stroke=\"FREE\">"
          "<NAME>free</NAME></SWIMSTYLE>\n"
          "<HEATS><HEAT heatid=\"70\" number=\"1\"><X/></HEAT></HEATS>\n</EVENT>\n";
    const std::string entry
        = "<ENTRY eventid=\"7\" heatid=\"70\" lane=\"4\" other=\"y\"><MEETINFO/>"
          "<RELAYPOSITIONS><RELAYPOSITION number=\"2\" athleteid=\"2\"/>"
          "<RELAYPOSITION number=\"1\" athleteid=\"1\"><MEETINFO/></RELAYPOSITION>"
          "<RELAYPOSITION number=\"-1\" athleteid=\"2\"/></RELAYPOSITIONS></ENTRY>\n";
    const LenexRead read = readLenex(meet(event, relay(entry)));
    ASSERT_TRUE(read.startList) << read.error.toStdString();
    EXPECT_EQ(read.startList->event(9), nullptr);
    const auto heat = read.startList->heatPlace(70);
    ASSERT_TRUE(heat);
    const MeetEntry *team = read.startList->entryIn(*heat, 4);
    ASSERT_TRUE(team);
    // In swim order, the reserve left out.
    ASSERT_EQ(team->swimmers.size(), 2u);
    // The positions were written 2 then 1 and come back ordered by number; number -1 is dropped.
    EXPECT_EQ(team->swimmers[0].athleteId, 1);
    EXPECT_EQ(team->swimmers[1].athleteId, 2);
}

TEST(LenexReader, BrokenDocumentsAreRefusedWithTheirLine)
{
    const std::string goodEntry = "<ENTRY eventid=\"7\" heatid=\"70\" lane=\"4\"/>\n";
    // Expands to gigabytes if its entities were honoured.
    const std::string laughs
        = "<?xml version=\"1.0\"?>\n<!DOCTYPE LENEX [\n<!ENTITY a \"aaaaaaaaaa\">\n"
          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n<!ENTITY c "
          "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
          "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n]>\n";
    struct Case
    {
        const char *name;
        QByteArray document;
        const char *error;
    };
    const Case cases[] = {
        { "MissingRequiredAttribute",
          meet("<EVENT number=\"2\">\n<SWIMSTYLE distance=\"1\" relaycount=\"1\" "
               "stroke=\"FREE\"/></EVENT>\n",
               ""),
          "line 6: EVENT has no eventid" },
        { "AthleteWithoutName",
          meet(RelayEvent,
               "<CLUB><ATHLETES>\n<ATHLETE athleteid=\"1\" lastname=\"A\" gender=\"F\" "
               "birthdate=\"x\"/>\n</ATHLETES></CLUB>\n"),
          "line 14: ATHLETE has no firstname" },
        { "NotANumber",
          meet(RelayEvent, relay("<ENTRY eventid=\"7\" heatid=\"70\" lane=\"four\"/>\n")),
          "line 14: ENTRY lane \"four\" is not a whole number" },
        { "EventWithoutSwimStyle", meet("<EVENT eventid=\"7\" number=\"2\">\n</EVENT>\n", ""),
          "line 6: EVENT 2 has no SWIMSTYLE" },
        { "NotWellFormed", meet(RelayEvent, "<CLUB>\n<ATHLETES>\n</CLUB>\n"),
          "line 15: Opening and ending tag mismatch." },
        { "NotLenex", QByteArray("<?xml version=\"1.0\"?>\n<MEET/>\n"),
          "line 2: the document is not Lenex" },
        { "NoMeet", QByteArray("<LENEX version=\"3.0\"/>\n"),
          "line 2: the document holds no MEET" },
        { "EntitiesDeclared", meet(RelayEvent, "", laughs),
          "line 7: the document declares a document type" },
        { "EntryOfNoEvent",
          meet(RelayEvent, relay("<ENTRY eventid=\"8\" heatid=\"70\" lane=\"4\"/>\n")),
          "line 14: ENTRY eventid 8 names no EVENT of the meet" },
        { "HeatOfAnotherEvent",
          meet(RelayEvent
                   + "<EVENT eventid=\"8\" number=\"3\"><SWIMSTYLE distance=\"1\" relaycount=\"4\" "
                     "stroke=\"FREE\"/>"
                     "<HEATS><HEAT heatid=\"80\" number=\"1\"/></HEATS></EVENT>\n",
               relay("<ENTRY eventid=\"7\" heatid=\"80\" lane=\"4\"/>\n")),
          "line 15: ENTRY heatid 80 is no HEAT of event 2" },
        { "SwimmerOfNoAthlete",
          meet(RelayEvent,
               relay("<ENTRY eventid=\"7\" heatid=\"70\" lane=\"4\"><RELAYPOSITIONS>\n"
                     "<RELAYPOSITION number=\"1\" athleteid=\"99\"/></RELAYPOSITIONS></ENTRY>\n")),
          "line 15: RELAYPOSITION athleteid 99 names no ATHLETE of the meet" },
        { "TwoEntriesInOneLane", meet(RelayEvent, relay(goodEntry + goodEntry)),
          "line 15: ENTRY puts a second entry in lane 4 of heat 1 of event 2" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LenexRead read = readLenex(c.document);
        // A refused document keeps no start list at all, even for the parts read before the fault.
        EXPECT_FALSE(read.startList);
        EXPECT_TRUE(read.error.startsWith(QString::fromUtf8(c.error))) << read.error.toStdString();
        // The error must stay on one line, even when the XML parser's own message is passed on.
        EXPECT_FALSE(read.error.contains(u'\n')) << read.error.toStdString();
    }
    // The same documents with the fault mended read.
    EXPECT_TRUE(readLenex(meet(RelayEvent, relay(goodEntry))).startList);
}
