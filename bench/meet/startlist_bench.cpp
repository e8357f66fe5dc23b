// A big meet's start list loaded from its file: 200 events, 2,000 heats and 16,000 entries
// (half of the events relays with their four swimmers), beside a yardstick that only walks
// the same document's XML tokens.
#include "meet/startlistfile.h"
#include "tests/common/scratchdirectory.h"

#include <benchmark/benchmark.h>

#include <QXmlStreamReader>

#include <fstream>
#include <string>

namespace {

// 200 events of 10 heats of 8 lanes give 16,000 entry slots, and 40 clubs of 100 athletes give
// 4,000 athletes with ids 1 to 4,000.
constexpr int Events = 200;
constexpr int HeatsPerEvent = 10;
constexpr int Lanes = 8;
constexpr int Clubs = 40;
constexpr int AthletesPerClub = 100;

// Events alternate individual and relay; each heat fills lanes 1..8.
std::string bigMeet()
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LENEX version=\"3.0\">\n"
                       "<MEETS><MEET name=\"Big meet\" city=\"Town\"><SESSIONS>\n";
    for (int session = 0; session < 4; ++session) {
        text += "<SESSION number=\"" + std::to_string(session + 1) + "\" date=\"2027-03-1"
            + std::to_string(session) + "\"><EVENTS>\n";
        // Each of the 4 sessions takes a quarter of the events: session 0 holds events 0 to 49,
        // session 3 holds events 150 to 199.
        for (int e = session * Events / 4; e < (session + 1) * Events / 4; ++e) {
            const bool relay = e % 2 == 1;
            text += "<EVENT eventid=\"" + std::to_string(1000 + e) + "\" number=\""
                + std::to_string(e + 1)
                + "\" gender=\"X\"><SWIMSTYLE distance=\"100\" relaycount=\"" + (relay ? "4" : "1")
                + "\" stroke=\"FREE\"/><HEATS>\n";
            for (int h = 0; h < HeatsPerEvent; ++h)
                text += "<HEAT heatid=\"" + std::to_string(100'000 + e * HeatsPerEvent + h)
                    + "\" number=\"" + std::to_string(h + 1) + "\"/>\n";
            text += "</HEATS></EVENT>\n";
        }
        text += "</EVENTS></SESSION>\n";
    }
    text += "</SESSIONS><CLUBS>\n";
    // Every entry of the meet, dealt to the clubs in turn.
    std::vector<std::string> athleteEntries(Clubs * AthletesPerClub);
    std::vector<std::string> relayEntries(Clubs);
    // The slot counts lanes across the whole meet, 0 to 15,999; it picks the athlete or club and
    // numbers the relays.
    int slot = 0;
    for (int e = 0; e < Events; ++e) {
        for (int h = 0; h < HeatsPerEvent; ++h) {
            // The slot advances in the loop header, so the continue of an individual entry still
            // moves it on.
            for (int lane = 1; lane <= Lanes; ++lane, ++slot) {
                const std::string entry = "<ENTRY eventid=\"" + std::to_string(1000 + e)
                    + "\" heatid=\"" + std::to_string(100'000 + e * HeatsPerEvent + h)
                    + "\" lane=\"" + std::to_string(lane) + "\" entrytime=\"NT\"";
                // Individual entries go to athlete slot % 4,000. For example, event 2, heat 1,
                // lane 1 is slot 160, which goes to athlete id 161.
                if (e % 2 == 0) {
                    athleteEntries[static_cast<std::size_t>(slot % (Clubs * AthletesPerClub))]
                        += entry + "/>\n";
                    continue;
                }
                // For example, event 1, heat 1, lane 1 is slot 80, so club 80 % 40 = 0 and
                // swimmers (81..84) % 100 + 1, ids 82 to 85. These always fall within that club's
                // own 100 ids.
                const int club = slot % Clubs;
                std::string positions;
                for (int p = 1; p <= 4; ++p)
                    positions += "<RELAYPOSITION number=\"" + std::to_string(p) + "\" athleteid=\""
                        + std::to_string(club * AthletesPerClub + (slot + p) % AthletesPerClub + 1)
                        + "\"/>";
                // A relay entry is left open with ">" so it can hold its positions. An individual
                // entry closes with "/>". The relay number is the slot, so no two relays share
                // one.
                relayEntries[static_cast<std::size_t>(club)] += "<RELAY number=\""
                    + std::to_string(slot) + "\" name=\"Team\"><ENTRIES>" + entry
                    + "><RELAYPOSITIONS>" + positions
                    + "</RELAYPOSITIONS></ENTRY></ENTRIES></RELAY>\n";
            }
        }
    }
    for (int club = 0; club < Clubs; ++club) {
        text += "<CLUB name=\"Club " + std::to_string(club) + "\" code=\"C" + std::to_string(club)
            + "\"><ATHLETES>\n";
        for (int a = 0; a < AthletesPerClub; ++a) {
            const int id = club * AthletesPerClub + a + 1;
            text += "<ATHLETE athleteid=\"" + std::to_string(id) + "\" firstname=\"First"
                + std::to_string(a) + "\" lastname=\"Last" + std::to_string(id)
                + "\" gender=\"F\" birthdate=\"2010-01-01\"><ENTRIES>\n"
                + athleteEntries[static_cast<std::size_t>(id - 1)] + "</ENTRIES></ATHLETE>\n";
        }
        text += "</ATHLETES><RELAYS>\n" + relayEntries[static_cast<std::size_t>(club)]
            + "</RELAYS></CLUB>\n";
    }
    text += "</CLUBS></MEET></MEETS></LENEX>\n";
    return text;
}

struct MeetFile
{
    kv::test::ScratchDirectory directory;
    // The path is built from directory, so directory must stay declared first and be initialised
    // before it.
    std::string path = (directory.path() / "big.lef").string();
    // The temporary stream writes the whole document and closes at the end of this statement,
    // before any benchmark reads the file.
    MeetFile() { std::ofstream(path, std::ios::binary) << bigMeet(); }
};

const MeetFile &meetFile()
{
    // The file is built once, on the first call, which comes before any timed loop, and both
    // benchmarks then read it.
    static const MeetFile file;
    return file;
}

void LoadStartList(benchmark::State &state)
{
    const QString path = QString::fromStdString(meetFile().path);
    std::size_t entries = 0;
    for (auto _ : state) {
        const kv::LenexRead read = kv::loadStartList(path);
        // A failed load reports the reader's error and leaves at once, without running more
        // iterations.
        if (!read.startList) {
            state.SkipWithError(read.error.toStdString().c_str());
            return;
        }
        // The count from the last load is what the counter reports, and it should be 16,000.
        entries = read.startList->entries.size();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(LoadStartList)->Unit(benchmark::kMillisecond);

// The yardstick: the document's bytes read and its tokens walked, nothing kept.
void WalkXmlTokens(benchmark::State &state)
{
    std::ifstream in(meetFile().path, std::ios::binary);
    // The bytes are read once, outside the loop, so the yardstick times tokenising and no disk
    // reads.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        // fromRawData wraps the string without copying it, so bytes must outlive the reader.
        QXmlStreamReader xml(
            QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
        std::size_t elements = 0;
        while (!xml.atEnd())
            elements += xml.readNext() == QXmlStreamReader::StartElement ? 1 : 0;
        benchmark::DoNotOptimize(elements);
    }
    // The size is in decimal megabytes, as a scale for the two times.
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(WalkXmlTokens)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
