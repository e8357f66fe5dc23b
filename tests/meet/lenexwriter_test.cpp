// Lenex results as the meet's program reads them: reaction times in signed hundredths, one
// RESULT per measured entry with the start list's ids, read back by this program's reader,
// well-formed to a checker of its own, and the same from an archive.
#include "meet/lenexwriter.h"
#include "meet/startlistfile.h"
#include "tests/common/filebytes.h"
#include "tests/common/scratchdirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace kv;

namespace {

const StartList &sampleMeet()
{
    static const LenexRead read = loadStartList(QStringLiteral(KV_SAMPLE_START_LIST));
    EXPECT_TRUE(read.startList) << read.error.toStdString();
    return *read.startList;
}

// The relay in lane 4 of event 2 heat 1 with its start and three takeovers, the backstroker
// in lane 3 with her start, and a lane the start list has no entry in.
std::vector<MeasuredEntry> measured()
{
    using enum Verdict;
    const MeasuredEntry relay {
        102,
        1021,
        4,
        EntryReading { 140, Acceptable },
        { { 2, { 250, Acceptable } }, { 3, { -30, Early } }, { 4, { 4, Acceptable } } }
    };
    const MeasuredEntry backstroke { 201, 2011, 3, EntryReading { 625, Acceptable }, {} };
    const MeasuredEntry emptyLane { 102, 1021, 8, EntryReading { 100, Acceptable }, {} };
    return { relay, backstroke, emptyLane };
}

void expectResults(const StartList &read)
{
    ASSERT_EQ(read.results.size(), 2u);
    const MeetResult *relay = nullptr;
    const MeetResult *backstroke = nullptr;
    for (const MeetResult &result : read.results)
        (result.athleteId == 0 ? relay : backstroke) = &result;
    ASSERT_TRUE(relay && backstroke);
    EXPECT_NE(relay->resultId, backstroke->resultId);
    EXPECT_EQ(relay->swimTime, QStringLiteral("NT"));
    EXPECT_EQ(std::tuple(relay->eventId, relay->heatId, relay->lane), std::tuple(102, 1021, 4));
    EXPECT_EQ(relay->reaction, 14);
    using Takeovers = std::vector<std::pair<int, std::optional<int>>>;
    EXPECT_EQ(relay->takeovers,
              (Takeovers { { 1, std::nullopt }, { 2, 25 }, { 3, -3 }, { 4, 0 } }));
    EXPECT_EQ(backstroke->athleteId,
              sampleMeet().entryIn(*sampleMeet().heatPlace(2011), 3)->athleteId);
    EXPECT_EQ(std::tuple(backstroke->eventId, backstroke->heatId, backstroke->lane),
              std::tuple(201, 2011, 3));
    EXPECT_EQ(backstroke->reaction, 63);
    EXPECT_TRUE(backstroke->takeovers.empty());
    // The meet around them as the start list gave it.
    EXPECT_EQ(read.meetName, sampleMeet().meetName);
    EXPECT_EQ(read.heatCount(), sampleMeet().heatCount());
    EXPECT_EQ(read.athletes.size(), sampleMeet().athletes.size());
}

} // namespace

// As the readout and the takeover sheet show them, so that the meet's program reads what the
// judges signed.
TEST(LenexWriter, ReactionTimesAreSignedHundredthsRoundedAsTheReadoutRounds)
{
    const std::pair<int, const char *> cases[] = {
        { 140, "+14" }, { -30, "-3" }, { 0, "0" },     { 4, "0" },      { -4, "0" },
        { 5, "+1" },    { -5, "-1" },  { 145, "+15" }, { -145, "-15" }, { 1234, "+123" },
    };
    for (const auto &[ms, text] : cases) {
        const Verdict verdict = ms < -4 ? Verdict::Early : Verdict::Acceptable;
        EXPECT_EQ(reactionTimeText({ ms, verdict }), QString::fromLatin1(text)) << ms;
    }
    // Acceptable before the touch is cut, never read as the early one next to it.
    EXPECT_EQ(reactionTimeText({ -39, Verdict::Acceptable }), QStringLiteral("-3"));
    EXPECT_EQ(reactionTimeText({ -39, Verdict::Early }), QStringLiteral("-4"));
}

TEST(LenexWriter, ResultsReadBackWithTheStartListsIds)
{
    const QByteArray document = writeLenexResults(sampleMeet(), measured());
    const LenexRead read = readLenex(document);
    ASSERT_TRUE(read.startList) << read.error.toStdString() << "\n" << document.toStdString();
    expectResults(*read.startList);

    const kv::test::ScratchDirectory directory;
    const auto lef = directory.path() / "results.lef";
    kv::test::writeFile(lef, document.toStdString());
    const std::string check = "xmllint --noout '" + lef.string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << check;

    const auto lxf = directory.path() / "results.lxf";
    const QByteArray archive = packLenexArchive(document, QStringLiteral("results.lef"));
    ASSERT_FALSE(archive.isEmpty());
    kv::test::writeFile(lxf, archive.toStdString());
    const LenexRead unpacked = loadStartList(QString::fromStdString(lxf.string()));
    ASSERT_TRUE(unpacked.startList) << unpacked.error.toStdString();
    expectResults(*unpacked.startList);
}
