// The simulator socket as the source: a second copy waits while the first has the socket
// and takes it over when the first ends; the private folder is checked on every attempt and
// while listening, and an unsafe one is served again once it is safe; another user's socket
// is not taken for another copy; the clients connected go into the status.
#include "kv330/socketsource.h"
#include "tests/common/reportrecorder.h"
#include "tests/common/scratchdirectory.h"
#include "tests/kv330/statusrecorder.h"
#include "tools/simulator/reportclient.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <thread>

namespace {

using kv::LinkStatus;
using State = kv::LinkStatus::State;
using kv::Report;

constexpr std::chrono::milliseconds QuickRetry { 50 };

// One copy of the program's socket source, with what it hands over.
struct Copy
{
    explicit Copy(const kv::SocketLocation &location, uid_t owner = getuid())
        : source(location, recorder.reportSink(), startingStates.reportSink(), recorder.logSink(),
                 statuses.sink(), QuickRetry, owner)
    {
    }
    kv::test::ReportRecorder recorder;
    kv::test::ReportRecorder startingStates;
    kv::test::StatusRecorder statuses;
    kv::SocketSource source; // stops first
};

kv::SocketLocation privateLocation(const kv::test::ScratchDirectory &dir)
{
    const std::string folder = dir.file("kv330-" + std::to_string(getuid()));
    return { folder + "/kv330.sock", folder };
}

TEST(SocketSourceTest, SecondCopyWaitsAndTakesTheSocketOverWhenTheFirstEnds)
{
    const auto dir = kv::test::ScratchDirectory::forSockets();
    const kv::SocketLocation location = privateLocation(dir);
    auto first = std::make_unique<Copy>(location);
    ASSERT_TRUE(first->source.start());
    EXPECT_EQ(first->statuses.states(), (std::vector<State> { State::Starting, State::Listening }));
    const LinkStatus listening = first->statuses.latest();
    EXPECT_EQ(listening.source, LinkStatus::Source::Socket);
    EXPECT_EQ(listening.place, location.path);
    EXPECT_EQ(listening.clients, 0);
    EXPECT_EQ(listening.inputKnown, (std::array<bool, 2> { true, true }));

    Copy second(location);
    EXPECT_FALSE(second.source.start());
    const LinkStatus taken = second.statuses.latest();
    EXPECT_EQ(taken.state, State::TakenByAnotherCopy);
    EXPECT_EQ(taken.place, location.path);
    EXPECT_EQ(taken.inputKnown, (std::array<bool, 2> { false, false }));
    // Several attempts later it has said so once, and the first copy saw no client of it.
    std::this_thread::sleep_for(QuickRetry * 6);
    const auto warnings = second.recorder.warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("another copy of the program has the controller socket"),
              std::string::npos)
        << warnings[0];
    EXPECT_EQ(first->statuses.latest().clients, 0);
    EXPECT_EQ(first->statuses.statuses().size(), 2u);

    {
        kv::ReportClient client;
        ASSERT_FALSE(client.connectTo(location.path));
        ASSERT_TRUE(client.send({ 1, 0 }));
        ASSERT_TRUE(client.finish());
    }
    EXPECT_EQ(first->recorder.waitForReports(1), (std::vector<Report> { { 1, 0 } }));
    EXPECT_TRUE(second.recorder.reports().empty());

    first.reset(); // the first copy ends
    ASSERT_TRUE(second.statuses.waitForState(State::Listening));
    EXPECT_TRUE(second.recorder.waitForLog(kv::LogLevel::Info, "took the controller socket"));
    EXPECT_EQ(second.statuses.latest().inputKnown, (std::array<bool, 2> { true, true }));
    kv::ReportClient client;
    ASSERT_FALSE(client.connectTo(location.path));
    ASSERT_TRUE(client.send({ 0, 1 }));
    ASSERT_TRUE(client.finish());
    EXPECT_EQ(second.recorder.waitForReports(1), (std::vector<Report> { { 0, 1 } }));
}

TEST(SocketSourceTest, ClientsConnectedGoIntoTheStatus)
{
    const auto dir = kv::test::ScratchDirectory::forSockets();
    const kv::SocketLocation location = privateLocation(dir);
    Copy copy(location);
    ASSERT_TRUE(copy.source.start());
    std::vector<std::unique_ptr<kv::ReportClient>> clients;
    for (int count = 1; count <= 3; ++count) {
        clients.push_back(std::make_unique<kv::ReportClient>());
        ASSERT_FALSE(clients.back()->connectTo(location.path));
        EXPECT_TRUE(copy.statuses.waitForLatest([count](const LinkStatus &status) {
            return status.clients == count;
        })) << count;
    }
    clients.clear();
    EXPECT_TRUE(copy.statuses.waitForLatest([](const LinkStatus &status) {
        return status.state == State::Listening && status.clients == 0;
    }));
}

TEST(SocketSourceTest, FolderIsCheckedOnEveryAttempt)
{
    const auto dir = kv::test::ScratchDirectory::forSockets();
    const kv::SocketLocation location = privateLocation(dir);
    auto first = std::make_unique<Copy>(location);
    ASSERT_TRUE(first->source.start());
    struct stat info
    { };
    ASSERT_EQ(lstat(location.privateDirectory.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u) << "made for the socket, the user's alone";

    Copy second(location);
    EXPECT_FALSE(second.source.start());
    EXPECT_EQ(second.statuses.latest().state, State::TakenByAnotherCopy);
    // Opened up while the second copy waits: its next attempt refuses the folder, and it
    // keeps trying, saying so once.
    ASSERT_EQ(chmod(location.privateDirectory.c_str(), 0755), 0);
    first.reset();
    ASSERT_TRUE(second.statuses.waitForState(State::Away));
    EXPECT_NE(second.statuses.latest().detail.find("has mode 0755 but must be 0700"),
              std::string::npos)
        << second.statuses.latest().detail;
    EXPECT_TRUE(second.recorder.waitForLog(kv::LogLevel::Error, "not served"));
    std::this_thread::sleep_for(QuickRetry * 4);
    EXPECT_EQ(second.statuses.states().back(), State::Away);
    EXPECT_NE(lstat(location.path.c_str(), &info), 0) << "no socket in that folder";
    EXPECT_EQ(second.recorder.warnings().size(), 2u) << "the refusal is told once";

    // Closed again: served at the next attempt.
    ASSERT_EQ(chmod(location.privateDirectory.c_str(), 0700), 0);
    ASSERT_TRUE(second.statuses.waitForState(State::Listening));
    kv::ReportClient client;
    ASSERT_FALSE(client.connectTo(location.path));
    ASSERT_TRUE(client.send({ 1, 0 }));
    ASSERT_TRUE(client.finish());
    EXPECT_EQ(second.recorder.waitForReports(1), (std::vector<Report> { { 1, 0 } }));
}

// Refused at once, and served once it is removed, as the refusal says.
TEST(SocketSourceTest, FolderOfAnotherKindIsServedOnceRemoved)
{
    const auto dir = kv::test::ScratchDirectory::forSockets();
    const kv::SocketLocation location = privateLocation(dir);
    ASSERT_EQ(symlink(dir.path().c_str(), location.privateDirectory.c_str()), 0);
    kv::test::ReportRecorder recorder;
    kv::test::StatusRecorder statuses;
    // At the program's own pace: within about a second.
    kv::SocketSource source(location, recorder.reportSink(), {}, recorder.logSink(),
                            statuses.sink());
    EXPECT_FALSE(source.start());
    EXPECT_EQ(statuses.states(), (std::vector<State> { State::Starting, State::Away }));
    EXPECT_NE(statuses.latest().detail.find("is a symbolic link"), std::string::npos);
    EXPECT_NE(statuses.latest().detail.find("remove it so the program can make its own"),
              std::string::npos);
    EXPECT_EQ(statuses.latest().inputKnown, (std::array<bool, 2> { false, false }));

    ASSERT_EQ(unlink(location.privateDirectory.c_str()), 0);
    const auto removed = std::chrono::steady_clock::now();
    ASSERT_TRUE(statuses.waitForState(State::Listening));
    EXPECT_LT(std::chrono::steady_clock::now() - removed, std::chrono::milliseconds(2500));
    kv::ReportClient client;
    ASSERT_FALSE(client.connectTo(location.path));
    ASSERT_TRUE(client.send({ 0, 1 }));
    ASSERT_TRUE(client.finish());
    EXPECT_EQ(recorder.waitForReports(1), (std::vector<Report> { { 0, 1 } }));
}

// Opened up while it listens: its clients are closed, nobody else is served and it says why,
// until the folder is the user's alone again.
TEST(SocketSourceTest, FolderOpenedUpWhileListeningStopsTheServingUntilClosedAgain)
{
    const auto dir = kv::test::ScratchDirectory::forSockets();
    const kv::SocketLocation location = privateLocation(dir);
    Copy copy(location);
    ASSERT_TRUE(copy.source.start());
    kv::ReportClient client;
    ASSERT_FALSE(client.connectTo(location.path));
    ASSERT_TRUE(client.send({ 1, 0 }));
    ASSERT_EQ(copy.recorder.waitForReports(1).size(), 1u);

    ASSERT_EQ(chmod(location.privateDirectory.c_str(), 0711), 0);
    ASSERT_TRUE(copy.statuses.waitForState(State::Away));
    EXPECT_NE(copy.statuses.latest().detail.find("has mode 0711 but must be 0700"),
              std::string::npos)
        << copy.statuses.latest().detail;
    EXPECT_EQ(copy.statuses.latest().inputKnown, (std::array<bool, 2> { false, false }));
    EXPECT_TRUE(copy.recorder.waitForLog(kv::LogLevel::Error, "has mode 0711"));
    EXPECT_FALSE(client.send({ 0, 0 })) << "the client was closed";
    struct stat info
    { };
    EXPECT_NE(lstat(location.path.c_str(), &info), 0) << "nobody can connect";

    ASSERT_EQ(chmod(location.privateDirectory.c_str(), 0700), 0);
    ASSERT_TRUE(copy.statuses.waitForState(State::Listening));
    kv::ReportClient next;
    ASSERT_FALSE(next.connectTo(location.path));
    ASSERT_TRUE(next.send({ 0, 1 }));
    ASSERT_TRUE(next.finish());
    EXPECT_EQ(copy.recorder.waitForReports(2), (std::vector<Report> { { 1, 0 }, { 0, 1 } }));
}

TEST(SocketSourceTest, AnotherUsersSocketIsSaidToBeTheirsAndTriedAgain)
{
    const auto dir = kv::test::ScratchDirectory::forSockets();
    const kv::SocketLocation location { dir.file("kv330.sock"), {} };
    auto theirs = std::make_unique<Copy>(location);
    ASSERT_TRUE(theirs->source.start());
    // This copy runs as the next user: the socket there is not its own.
    Copy ours(location, getuid() + 1);
    EXPECT_FALSE(ours.source.start());
    EXPECT_EQ(ours.statuses.latest().state, State::Away);
    EXPECT_NE(ours.statuses.latest().detail.find("another user's socket (uid "
                                                 + std::to_string(getuid()) + ")"),
              std::string::npos)
        << ours.statuses.latest().detail;
    ASSERT_TRUE(ours.recorder.waitForLog(kv::LogLevel::Warning, "another user's socket"));
    for (const auto &entry : ours.recorder.logs())
        EXPECT_EQ(entry.second.find("another copy"), std::string::npos) << entry.second;

    theirs.reset();
    EXPECT_TRUE(ours.statuses.waitForState(State::Listening));
}

} // namespace

// A step of the simulator's clients: one of them sends a report, or leaves.
struct ClientStep
{
    int client; // 0 or 1
    std::optional<Report> sends; // leaves when empty
};

struct HeldInputCase
{
    const char *name;
    std::vector<ClientStep> steps;
    std::array<bool, 2> knownAfter;
    std::vector<Report> startingStates; // handed on before a report, in order
};

// The client whose report was the newest leaves: the inputs it held are unknown until the
// next report, which is first a starting point for them; no report is made up meanwhile.
TEST(SocketSourceTest, InputsHeldByAClientThatLeftAreUnknownUntilTheNextReport)
{
    const std::vector<HeldInputCase> cases {
        { "input 2 held, its client leaves",
          { { 0, Report { 0, 1 } }, { 0, {} } },
          { true, false },
          {} },
        { "both held, their client leaves",
          { { 0, Report { 1, 1 } }, { 0, {} } },
          { false, false },
          {} },
        { "nothing held when it leaves",
          { { 0, Report { 1, 0 } }, { 0, Report { 0, 0 } }, { 0, {} } },
          { true, true },
          {} },
        { "another client reported since",
          { { 0, Report { 0, 1 } }, { 1, Report { 0, 1 } }, { 0, {} } },
          { true, true },
          {} },
        { "the next report, from another client, is a starting point for input 2 only",
          { { 0, Report { 0, 1 } }, { 0, {} }, { 1, Report { 1, 0 } } },
          { true, true },
          { { 0, 0 } } },
        { "held again by the next report",
          { { 0, Report { 1, 1 } }, { 0, {} }, { 1, Report { 1, 1 } }, { 1, Report { 0, 1 } } },
          { true, true },
          { { 1, 1 } } },
    };
    for (const HeldInputCase &test : cases) {
        SCOPED_TRACE(test.name);
        const auto dir = kv::test::ScratchDirectory::forSockets();
        const kv::SocketLocation location = privateLocation(dir);
        Copy copy(location);
        ASSERT_TRUE(copy.source.start());
        std::array<std::unique_ptr<kv::ReportClient>, 2> clients;
        for (auto &client : clients) {
            client = std::make_unique<kv::ReportClient>();
            ASSERT_FALSE(client->connectTo(location.path));
        }
        std::vector<Report> sent;
        for (const ClientStep &step : test.steps) {
            kv::ReportClient &client = *clients.at(static_cast<std::size_t>(step.client));
            if (step.sends) {
                ASSERT_TRUE(client.send(*step.sends));
                sent.push_back(*step.sends);
                ASSERT_EQ(copy.recorder.waitForReports(sent.size()), sent);
            } else {
                ASSERT_TRUE(client.finish()); // read to its end and closed by the listener
            }
        }
        // Both are told before the report is handed on, or before the listener closes.
        const LinkStatus latest = copy.statuses.latest();
        EXPECT_EQ(latest.state, State::Listening);
        EXPECT_EQ(latest.inputKnown, test.knownAfter);
        if (!test.knownAfter[1] && test.knownAfter[0]) {
            EXPECT_EQ(latest.detail,
                      "the client that held input 2 left: its state is unknown until the next "
                      "report");
        }
        if (test.knownAfter == std::array<bool, 2> { true, true }) {
            EXPECT_EQ(latest.detail, "");
        }
        EXPECT_EQ(copy.recorder.reports(), sent) << "nothing made up for the client that left";
        EXPECT_EQ(copy.startingStates.reports(), test.startingStates);
    }
}
