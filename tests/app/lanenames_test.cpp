// Every name a lane gives its files, sockets and windows, lane by lane: without a lane they
// are the names the program has always used, and no two lanes share one.
#include "app/copyendpoint.h"
#include "app/lanetitles.h"
#include "base/lane.h"
#include "kv330/socketpath.h"
#include "kv330/sourceconfig.h"
#include "storage/sessionjournal.h"
#include "storage/settingsfile.h"
#include "tests/common/casename.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>

namespace {

struct LaneNames
{
    const char *name;
    int lane;
    std::string runtimeSocket; // with XDG_RUNTIME_DIR=/run/user/1000
    std::string tmpSocket; // without it, uid 1000
    std::string endpoint; // beside the runtime socket
    std::string config; // with XDG_CONFIG_HOME=/xdg
    std::string homeConfig; // with HOME=/home/u only
    std::string settings; // in /pool
    std::string nextLabels;
    std::string journal; // of 5 March 2024
    std::string title;
};

// Every name of a lane, made as the program, the library and the simulator make it.
LaneNames namesOf(int lane)
{
    const kv::LocalDateTime day { 2024, 3, 5, 14, 3, 7, 125, 60 };
    const std::string runtimeSocket
        = kv::resolveSocketLocation(nullptr, "/run/user/1000", 1000, lane).path;
    return { "",
             lane,
             runtimeSocket,
             kv::resolveSocketLocation(nullptr, nullptr, 1000, lane).path,
             kv::CopyEndpoint::pathFor(runtimeSocket),
             kv::resolveConfigPath(nullptr, "/xdg", "/home/u", lane),
             kv::resolveConfigPath(nullptr, nullptr, "/home/u", lane),
             kv::settingsFilePath("/pool", lane),
             kv::laneFileName("KV330NextLabels", ".txt", lane),
             kv::journalFileName(day, lane),
             kv::laneTitlePrefix(lane).toStdString() + "History" };
}

class LaneNamesTest : public ::testing::TestWithParam<LaneNames>
{ };

TEST_P(LaneNamesTest, Made)
{
    const LaneNames &expected = GetParam();
    const LaneNames made = namesOf(expected.lane);
    EXPECT_EQ(made.runtimeSocket, expected.runtimeSocket);
    EXPECT_EQ(made.tmpSocket, expected.tmpSocket);
    EXPECT_EQ(made.endpoint, expected.endpoint);
    EXPECT_EQ(made.config, expected.config);
    EXPECT_EQ(made.homeConfig, expected.homeConfig);
    EXPECT_EQ(made.settings, expected.settings);
    EXPECT_EQ(made.nextLabels, expected.nextLabels);
    EXPECT_EQ(made.journal, expected.journal);
    // Without a lane no prefix is put before the titles at all.
    if (expected.lane != 0) {
        EXPECT_EQ(made.title, expected.title);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lanes, LaneNamesTest,
    ::testing::Values(
        LaneNames { "NoLane", 0, "/run/user/1000/kv330.sock", "/tmp/kv330-1000/kv330.sock",
                    "/run/user/1000/kv330.sock.raise", "/xdg/kv330/kv330.conf",
                    "/home/u/.config/kv330/kv330.conf", "/pool/KV330Settings.ini",
                    "KV330NextLabels.txt", "journal-2024-03-05.csv", "" },
        LaneNames { "Lane1", 1, "/run/user/1000/kv330-lane1.sock",
                    "/tmp/kv330-1000/kv330-lane1.sock", "/run/user/1000/kv330-lane1.sock.raise",
                    "/xdg/kv330/kv330-lane1.conf", "/home/u/.config/kv330/kv330-lane1.conf",
                    "/pool/KV330Settings-lane1.ini", "KV330NextLabels-lane1.txt",
                    "journal-2024-03-05-lane1.csv", "Lane 1 \u2014 History" },
        LaneNames { "Lane3", 3, "/run/user/1000/kv330-lane3.sock",
                    "/tmp/kv330-1000/kv330-lane3.sock", "/run/user/1000/kv330-lane3.sock.raise",
                    "/xdg/kv330/kv330-lane3.conf", "/home/u/.config/kv330/kv330-lane3.conf",
                    "/pool/KV330Settings-lane3.ini", "KV330NextLabels-lane3.txt",
                    "journal-2024-03-05-lane3.csv", "Lane 3 \u2014 History" },
        LaneNames { "Lane10", 10, "/run/user/1000/kv330-lane10.sock",
                    "/tmp/kv330-1000/kv330-lane10.sock", "/run/user/1000/kv330-lane10.sock.raise",
                    "/xdg/kv330/kv330-lane10.conf", "/home/u/.config/kv330/kv330-lane10.conf",
                    "/pool/KV330Settings-lane10.ini", "KV330NextLabels-lane10.txt",
                    "journal-2024-03-05-lane10.csv", "Lane 10 \u2014 History" }),
    kv::test::CaseName());

// The variables named on purpose still win for a lane: the user chose that socket or file.
TEST(LaneNames, OverridesWin)
{
    EXPECT_EQ(kv::resolveSocketLocation("/tmp/mine.sock", "/run/user/1000", 1000, 4).path,
              "/tmp/mine.sock");
    EXPECT_EQ(kv::resolveConfigPath("/etc/lane4.conf", "/xdg", "/home/u", 4), "/etc/lane4.conf");
}

// The private folder in /tmp is the same for every lane, and checked as ever.
TEST(LaneNames, TmpSocketsShareTheirPrivateFolder)
{
    EXPECT_EQ(kv::resolveSocketLocation(nullptr, nullptr, 1000, 7).privateDirectory,
              "/tmp/kv330-1000");
}

// No two lanes (nor a lane and the program without one) share any file or socket.
TEST(LaneNames, NoTwoLanesShareAName)
{
    std::set<std::string> names;
    std::size_t made = 0;
    for (int lane = 0; lane <= kv::LastLane; ++lane) {
        const LaneNames n = namesOf(lane);
        for (const std::string &name : { n.runtimeSocket, n.tmpSocket, n.endpoint, n.config,
                                         n.homeConfig, n.settings, n.nextLabels, n.journal }) {
            names.insert(name);
            ++made;
        }
    }
    EXPECT_EQ(names.size(), made);
}

// The library learns its lane from the environment the program sets before it starts; a
// value that is no lane is the library without one.
TEST(LaneNames, LibraryTakesItsLaneFromTheEnvironment)
{
    setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    setenv("XDG_CONFIG_HOME", "/xdg", 1);
    unsetenv(kv::SocketEnvironmentVariable);
    unsetenv(kv::ConfigEnvironmentVariable);
    const std::pair<const char *, std::string> cases[] = {
        { "6", "-lane6" }, { "10", "-lane10" }, { "0", "" }, { "11", "" }, { "x", "" }, { "", "" },
    };
    for (const auto &[value, suffix] : cases) {
        setenv(kv::LaneEnvironmentVariable, value, 1);
        EXPECT_EQ(kv::defaultSocketLocation().path, "/run/user/1000/kv330" + suffix + ".sock")
            << value;
        EXPECT_EQ(kv::defaultConfigPath(), "/xdg/kv330/kv330" + suffix + ".conf") << value;
    }
    unsetenv(kv::LaneEnvironmentVariable);
    EXPECT_EQ(kv::defaultSocketLocation().path, "/run/user/1000/kv330.sock");
    // The simulator names its lane itself, whatever the environment says.
    setenv(kv::LaneEnvironmentVariable, "6", 1);
    EXPECT_EQ(kv::defaultSocketLocation(2).path, "/run/user/1000/kv330-lane2.sock");
    EXPECT_EQ(kv::defaultConfigPath(kv::NoLane), "/xdg/kv330/kv330.conf");
    unsetenv(kv::LaneEnvironmentVariable);
}

struct ParseCase
{
    const char *name;
    const char *text;
    int lane; // 0: refused
};

class LaneParseTest : public ::testing::TestWithParam<ParseCase>
{ };

TEST_P(LaneParseTest, Parsed)
{
    EXPECT_EQ(kv::parseLane(GetParam().text).value_or(0), GetParam().lane);
}

INSTANTIATE_TEST_SUITE_P(
    Lanes, LaneParseTest,
    ::testing::Values(ParseCase { "One", "1", 1 }, ParseCase { "Nine", "9", 9 },
                      ParseCase { "Ten", "10", 10 }, ParseCase { "Zero", "0", 0 },
                      ParseCase { "Eleven", "11", 0 }, ParseCase { "LeadingZero", "07", 0 },
                      ParseCase { "Plus", "+3", 0 }, ParseCase { "Minus", "-3", 0 },
                      ParseCase { "Blank", " 3", 0 }, ParseCase { "Empty", "", 0 },
                      ParseCase { "Hundred", "100", 0 }, ParseCase { "Word", "3a", 0 }),
    kv::test::CaseName());

} // namespace
