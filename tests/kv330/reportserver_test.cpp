// The report listener: one report per message, bad messages, stamps from the time of
// sending, many, busy and surplus clients, clients of other users, floods of complaints, the
// socket file's life, and a second listener waiting for the first one's socket.
#include "core/wallclock.h"
#include "kv330/reportserver.h"
#include "tests/common/realtimestamps.h"
#include "tests/common/scratchdirectory.h"
#include "tests/common/serverharness.h"
#include "tools/simulator/reportclient.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// A live socket of another type at path: an older program serving a stream there. Invalid
// when it cannot be made.
kv::UniqueFd listeningStreamSocket(const std::string &path)
{
    kv::UniqueFd stream(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (!stream || bind(stream.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || listen(stream.get(), 4) != 0)
        stream.reset();
    return stream;
}

using kv::Report;
using kv::test::ScratchDirectory;
using kv::test::ServerHarness;

TEST(ReportServerTest, KeepsGoodMessagesInOrderAndOnlyLogsBadOnes)
{
    const std::vector<std::string> messages {
        "1 0\n",
        "# comment\n",
        "\n",
        "",
        "not a report\n",
        std::string(300, '7') + "\n", // oversized
        std::string(5000, '7'), // more than the server reads of a message
        "0 1\r\n",
        "3000000000 0\n", // out of range
        "2 -1", // the newline is optional
        "1 1\n0 0\n", // two lines in one message: neither counts
        std::string(129, ' ') + "\n", // oversized even if blank
        "0 0\n",
    };
    const auto dir = ScratchDirectory::forSockets();
    ServerHarness harness;
    ASSERT_FALSE(harness.server.start(dir.file("s.sock")));
    kv::ReportClient client;
    ASSERT_FALSE(client.connectTo(dir.file("s.sock")));
    for (const std::string &message : messages)
        ASSERT_TRUE(client.sendMessage(message));

    const std::vector<Report> expected { { 1, 0 }, { 0, 1 }, { 2, -1 }, { 0, 0 } };
    EXPECT_EQ(harness.recorder.waitForReports(expected.size()), expected);
    // One warning per reason at once; the two more lines too long, sent within the same
    // second, are counted in one more a second later.
    const std::vector<std::string> warnings = harness.recorder.waitForWarnings(5);
    ASSERT_EQ(warnings.size(), 5u);
    EXPECT_NE(warnings.back().find("line longer than"), std::string::npos) << warnings.back();
    EXPECT_NE(warnings.back().find("(and 1 more in the last second)"), std::string::npos)
        << warnings.back();
    client.close();
    harness.server.stop();
    EXPECT_EQ(harness.recorder.reports(), expected) << "nothing more arrives after the last one";
}

TEST(ReportServerTest, MessagesSentJustBeforeLeavingAreAllReported)
{
    const auto dir = ScratchDirectory::forSockets();
    ServerHarness harness;
    ASSERT_FALSE(harness.server.start(dir.file("s.sock")));
    {
        kv::ReportClient client;
        ASSERT_FALSE(client.connectTo(dir.file("s.sock")));
        // An empty message reads as nothing, like the end of the connection: it must not
        // end it early.
        for (const char *message : { "1 0\n", "", "0 1\n", "", "0 0\n" })
            ASSERT_TRUE(client.sendMessage(message));
    }
    const std::vector<Report> expected { { 1, 0 }, { 0, 1 }, { 0, 0 } };
    EXPECT_EQ(harness.recorder.waitForReports(expected.size()), expected);
    EXPECT_TRUE(harness.recorder.warnings().empty());
}

TEST(ReportServerTest, BusyClientDoesNotHoldUpAnother)
{
    const auto dir = ScratchDirectory::forSockets();
    kv::test::ReportRecorder recorder;
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool released = false;
    const kv::ReportSink record = recorder.reportSink();
    kv::ReportServer server(
        [&](const Report &report, const timespec &stamp) {
            if (report == Report { 9, 0 }) {
                // The busy client's first report holds the server while both queue up.
                std::unique_lock lock(mutex);
                holding = true;
                changed.notify_all();
                changed.wait(lock, [&] { return released; });
            }
            record(report, stamp);
        },
        recorder.logSink());
    ASSERT_FALSE(server.start(dir.file("s.sock")));
    kv::ReportClient busy;
    kv::ReportClient quick;
    ASSERT_FALSE(busy.connectTo(dir.file("s.sock")));
    ASSERT_FALSE(quick.connectTo(dir.file("s.sock")));
    ASSERT_TRUE(quick.send({ 0, 5 }));
    ASSERT_EQ(recorder.waitForReports(1).size(), 1u) << "both clients are taken";

    constexpr int Queued = 100;
    ASSERT_TRUE(busy.send({ 9, 0 }));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return holding; }));
    }
    for (int i = 1; i <= Queued; ++i)
        ASSERT_TRUE(busy.send({ 9, i }));
    ASSERT_TRUE(quick.send({ 0, 6 }));
    {
        const std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();

    const std::vector<Report> reports = recorder.waitForReports(Queued + 3);
    ASSERT_EQ(reports.size(), std::size_t { Queued + 3 });
    const auto quickAt = std::find(reports.begin(), reports.end(), Report { 0, 6 });
    ASSERT_NE(quickAt, reports.end());
    // The busy client's turn ends after a few messages. The quick one's report came after
    // the server last looked, so it is read in the next round, after the busy one's next turn.
    EXPECT_LE(quickAt - reports.begin(), 1 + 2 * kv::ReportServer::MessagesPerTurn);
}

TEST(ReportServerTest, StampIsWhenTheMessageWasSentNotWhenTheServerReadIt)
{
    using kv::test::secondsBetween;
    constexpr double Delay = 0.200; // the server's thread kept from reading, as on a busy machine
    const auto dir = ScratchDirectory::forSockets();
    kv::test::ReportRecorder recorder;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<timespec> sentAt; // of the measured report, just before it was sent
    std::vector<timespec> readAt; // when the server's thread had each report in hand
    const kv::ReportSink record = recorder.reportSink();
    kv::ReportServer server(
        [&](const Report &report, const timespec &stamp) {
            {
                std::unique_lock lock(mutex);
                readAt.push_back(kv::systemRealTime());
                changed.notify_all();
                if (report == Report { 9, 9 }) {
                    // Keep the thread until Delay after the next report was sent.
                    changed.wait(lock, [&] { return sentAt.has_value(); });
                    timespec until = *sentAt;
                    until.tv_nsec += static_cast<long>(Delay * 1e9);
                    until.tv_sec += until.tv_nsec / 1'000'000'000;
                    until.tv_nsec %= 1'000'000'000;
                    lock.unlock();
                    while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &until, nullptr)
                           == EINTR) { }
                }
            }
            record(report, stamp);
        },
        recorder.logSink());
    ASSERT_FALSE(server.start(dir.file("s.sock")));
    kv::ReportClient client;
    ASSERT_FALSE(client.connectTo(dir.file("s.sock")));
    // The first report shows the connection was taken; it holds the server's thread.
    ASSERT_TRUE(client.send({ 9, 9 }));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return !readAt.empty(); }));
    }
    const timespec before = kv::systemRealTime();
    ASSERT_TRUE(client.send({ 1, 0 }));
    {
        const std::lock_guard lock(mutex);
        sentAt = before;
    }
    changed.notify_all();

    ASSERT_EQ(recorder.waitForReports(2), (std::vector<Report> { { 9, 9 }, { 1, 0 } }));
    const timespec stamp = recorder.stamps()[1];
    const double stampError = secondsBetween(before, stamp);
    EXPECT_GE(stampError, 0.0) << "stamped before it was sent";
    EXPECT_LT(stampError, 0.050) << "the stamp is the time of sending";
    // Stamping when the server read it would fail the same check.
    const std::lock_guard lock(mutex);
    ASSERT_EQ(readAt.size(), 2u);
    EXPECT_GE(secondsBetween(before, readAt[1]), Delay);
}

TEST(ReportServerTest, ManyClientsAtOnceEachKeepTheirOrder)
{
    constexpr int Clients = 24;
    constexpr int PerClient = 2000;
    const auto dir = ScratchDirectory::forSockets();
    ServerHarness harness;
    ASSERT_FALSE(harness.server.start(dir.file("s.sock")));
    std::vector<std::thread> senders;
    for (int id = 0; id < Clients; ++id) {
        senders.emplace_back([&dir, id] {
            kv::ReportClient client;
            if (client.connectTo(dir.file("s.sock")))
                return;
            for (int seq = 0; seq < PerClient; ++seq)
                client.send({ id, seq });
        });
    }
    for (std::thread &sender : senders)
        sender.join();
    const std::vector<Report> reports = harness.recorder.waitForReports(Clients * PerClient);
    ASSERT_EQ(reports.size(), std::size_t { Clients * PerClient });
    std::vector<int> next(Clients, 0);
    for (const Report &report : reports) {
        ASSERT_GE(report.input1, 0);
        ASSERT_LT(report.input1, Clients);
        ASSERT_EQ(report.input2, next[static_cast<std::size_t>(report.input1)]++)
            << "client " << report.input1;
    }
    EXPECT_TRUE(harness.recorder.warnings().empty());
}

TEST(ReportServerTest, SocketIsOwnerOnlyAndRemovedOnStop)
{
    const auto dir = ScratchDirectory::forSockets();
    const std::string path = dir.file("s.sock");
    ServerHarness harness;
    ASSERT_FALSE(harness.server.start(path));
    struct stat info
    { };
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(harness.server.start(path)) << "a running server does not start twice";
    // The refused second start leaves the running listener as it was.
    {
        kv::ReportClient client;
        ASSERT_FALSE(client.connectTo(path));
        ASSERT_TRUE(client.sendMessage("1 0\n"));
    }
    EXPECT_EQ(harness.recorder.waitForReports(1), (std::vector<Report> { { 1, 0 } }));
    EXPECT_EQ(stat((path + ".lock").c_str(), &info), 0) << "locked while it listens";
    harness.server.stop();
    EXPECT_NE(stat(path.c_str(), &info), 0);
    EXPECT_NE(stat((path + ".lock").c_str(), &info), 0) << "nothing left in the folder";
    harness.server.stop(); // harmless
}

TEST(ReportServerTest, ReplacesStaleSocketButNotLiveOneOrOtherFiles)
{
    const auto dir = ScratchDirectory::forSockets();
    const std::string stale = dir.file("stale.sock");
    {
        // A socket file left behind by a process that died.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, stale.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        close(fd);
    }
    ServerHarness first;
    ASSERT_FALSE(first.server.start(stale));

    ServerHarness second;
    const auto live = second.server.start(stale);
    ASSERT_TRUE(live) << "another listener is live there";
    EXPECT_TRUE(live->taken);
    kv::ReportClient client;
    ASSERT_FALSE(client.connectTo(stale));
    ASSERT_TRUE(client.send({ 1, 1 }));
    EXPECT_EQ(first.recorder.waitForReports(1), (std::vector<Report> { { 1, 1 } }));

    // A live socket of another type: an older program serving a stream there.
    const std::string streamPath = dir.file("stream.sock");
    const kv::UniqueFd stream = listeningStreamSocket(streamPath);
    ASSERT_TRUE(stream);
    ServerHarness streamed;
    const auto older = streamed.server.start(streamPath);
    ASSERT_TRUE(older) << "a live stream listener is there";
    EXPECT_TRUE(older->taken) << "an older program, which takes no lock, has it";
    struct stat still
    { };
    EXPECT_EQ(stat(streamPath.c_str(), &still), 0) << "and its file is left alone";

    const std::string plain = dir.file("notes.txt");
    std::ofstream(plain) << "keep me\n";
    ServerHarness third;
    const auto notSocket = third.server.start(plain);
    ASSERT_TRUE(notSocket);
    EXPECT_FALSE(notSocket->taken) << "waiting would not help";
    EXPECT_NE(notSocket->reason.find("is not a socket"), std::string::npos) << notSocket->reason;
    std::ifstream kept(plain);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");

    ServerHarness fourth;
    const auto tooLong = fourth.server.start("/tmp/" + std::string(200, 'p') + ".sock");
    ASSERT_TRUE(tooLong);
    EXPECT_FALSE(tooLong->taken);
    EXPECT_FALSE(fourth.recorder.waitForWarnings(1).empty()) << "the failure is logged";
}

TEST(ReportServerTest, FinishingClientReturnsOnceTheListenerHasReadEveryReport)
{
    const auto dir = ScratchDirectory::forSockets();
    kv::test::ReportRecorder recorder;
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    const kv::ReportSink record = recorder.reportSink();
    kv::ReportServer server(
        [&](const Report &report, const timespec &stamp) {
            record(report, stamp);
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return released; }); // a busy window thread
        },
        recorder.logSink());
    ASSERT_FALSE(server.start(dir.file("s.sock")));
    kv::ReportClient client;
    ASSERT_FALSE(client.connectTo(dir.file("s.sock")));
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(client.send({ i, 0 }));
    std::atomic<bool> finished { false };
    std::thread finisher([&] { finished = client.finish(); });
    ASSERT_EQ(recorder.waitForReports(1).size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(finished) << "nine reports are still unread";
    {
        const std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    finisher.join();
    EXPECT_TRUE(finished) << client.lastError();
    EXPECT_EQ(recorder.reports().size(), 10u) << "all read before the client was told";
    EXPECT_FALSE(client.isConnected());
}

TEST(ReportServerTest, SecondListenerSeesTheSocketTakenWithoutConnectingAndTakesItOver)
{
    const auto dir = ScratchDirectory::forSockets();
    const std::string path = dir.file("s.sock");
    kv::test::ReportRecorder firstRecorder;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> firstClients; // every count the first listener told
    const kv::ReportServer::ClientsSink countClients = [&](int clients) {
        const std::lock_guard lock(mutex);
        firstClients.push_back(clients);
        changed.notify_all();
    };
    auto first = std::make_unique<kv::ReportServer>(firstRecorder.reportSink(),
                                                    firstRecorder.logSink(), countClients);
    ASSERT_FALSE(first->start(path));

    ServerHarness second;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto failure = second.server.start(path);
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->taken);
        EXPECT_NE(failure->reason.find("another copy of the program listens on " + path),
                  std::string::npos)
            << failure->reason;
    }
    EXPECT_TRUE(second.recorder.logs().empty()) << "the caller says so, once";
    {
        // A client of the first one sees it still there.
        kv::ReportClient client;
        ASSERT_FALSE(client.connectTo(path));
        ASSERT_TRUE(client.send({ 1, 0 }));
        ASSERT_TRUE(client.finish());
    }
    EXPECT_EQ(firstRecorder.waitForReports(1), (std::vector<Report> { { 1, 0 } }));
    {
        // The count is told after the client's end is read.
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10),
                         [&] { return !firstClients.empty() && firstClients.back() == 0; });
        // Only that client: the second listener's attempts never connected.
        EXPECT_EQ(firstClients, (std::vector<int> { 1, 0 }));
    }

    // A failed attempt leaves the first copy's lock file alone.
    struct stat info
    { };
    EXPECT_EQ(stat((path + ".lock").c_str(), &info), 0);

    first.reset(); // the first copy ends
    ASSERT_FALSE(second.server.start(path));
    kv::ReportClient client;
    ASSERT_FALSE(client.connectTo(path));
    ASSERT_TRUE(client.send({ 0, 1 }));
    ASSERT_TRUE(client.finish());
    EXPECT_EQ(second.recorder.waitForReports(1), (std::vector<Report> { { 0, 1 } }));
}

TEST(ReportServerTest, StreamClientIsRefusedAsTheWrongType)
{
    const auto dir = ScratchDirectory::forSockets();
    const std::string path = dir.file("s.sock");
    ServerHarness harness;
    ASSERT_FALSE(harness.server.start(path));
    const kv::UniqueFd stream(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_NE(connect(stream.get(), reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    EXPECT_EQ(errno, EPROTOTYPE);
}

TEST(ReportServerTest, ClientsBeyondTheLimitAreRefusedUntilOneLeaves)
{
    const auto dir = ScratchDirectory::forSockets();
    const std::string path = dir.file("s.sock");
    ServerHarness harness;
    ASSERT_FALSE(harness.server.start(path));
    std::vector<std::unique_ptr<kv::ReportClient>> clients;
    for (int i = 0; i < kv::ReportServer::MaxClients; ++i) {
        clients.push_back(std::make_unique<kv::ReportClient>());
        ASSERT_FALSE(clients.back()->connectTo(path));
        ASSERT_TRUE(clients.back()->send({ i, 0 }));
        // Taken before the next one comes.
        ASSERT_EQ(harness.recorder.waitForReports(static_cast<std::size_t>(i) + 1).size(),
                  static_cast<std::size_t>(i) + 1);
    }
    // Turned away before it sends: the send fails with the listener's reason.
    kv::ReportClient refused;
    ASSERT_FALSE(refused.connectTo(path)) << "the system queues the connection";
    ASSERT_EQ(harness.recorder.waitForWarnings(1).size(), 1u);
    EXPECT_NE(harness.recorder.warnings()[0].find("turned a client away: too many clients"),
              std::string::npos);
    EXPECT_FALSE(refused.send({ -1, -1 }));
    EXPECT_NE(refused.lastError().find("turned this client away: too many clients (64 connected)"),
              std::string::npos)
        << refused.lastError();
    EXPECT_FALSE(refused.isConnected());

    // Sending at once and then finishing: whenever it is turned away, it hears why.
    kv::ReportClient eager;
    ASSERT_FALSE(eager.connectTo(path));
    EXPECT_FALSE(eager.send({ -1, -1 }) && eager.finish());
    EXPECT_NE(eager.lastError().find("too many clients"), std::string::npos) << eager.lastError();

    clients.front().reset();
    kv::ReportClient next;
    ASSERT_FALSE(next.connectTo(path));
    ASSERT_TRUE(next.send({ 100, 0 }));
    const std::vector<Report> reports = harness.recorder.waitForReports(
        static_cast<std::size_t>(kv::ReportServer::MaxClients) + 1);
    ASSERT_EQ(reports.size(), static_cast<std::size_t>(kv::ReportServer::MaxClients) + 1);
    EXPECT_EQ(reports.back(), (Report { 100, 0 }));
    EXPECT_EQ(std::count(reports.begin(), reports.end(), Report { -1, -1 }), 0);
}

} // namespace

namespace {

// What a client of another user saw: connections turned away with a refusal line, and the
// first such line.
struct ForeignOutcome
{
    int refused = 0;
    std::string refusal;
};

// Connects count times to path, sends a report each time and reads what the listener says.
ForeignOutcome connectAndSend(const std::string &path, int count)
{
    ForeignOutcome outcome;
    for (int i = 0; i < count; ++i) {
        const kv::UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        if (connect(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            continue;
        send(fd.get(), "1 0\n", 4, MSG_NOSIGNAL);
        pollfd ready { fd.get(), POLLIN, 0 };
        if (poll(&ready, 1, 5000) <= 0)
            break; // let in: the others would be too
        char buffer[512];
        // Closed with our report unread: the reset comes first, the line after it.
        ssize_t got = recv(fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == ECONNRESET)
            got = recv(fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0)
            continue;
        if (const auto reason = kv::parseRefusal(std::string_view(buffer, std::size_t(got)))) {
            if (outcome.refused++ == 0)
                outcome.refusal = *reason;
        }
    }
    return outcome;
}

// Another user than the listener's, without root and without creating one: a plain user
// tells the listener it runs as the next uid, so the test's own connections are foreign. Root
// is always let in, so as root the listener runs as uid 65534 and a child process that
// became uid 65533 connects, through a folder and socket opened up to everyone.
struct ForeignUser
{
    static bool asRoot() { return geteuid() == 0; }
    static uid_t listenerUid() { return asRoot() ? 65534 : getuid() + 1; }
    static uid_t clientUid() { return asRoot() ? 65533 : getuid(); }

    static ForeignOutcome connect(const kv::test::ScratchDirectory &dir, const std::string &path,
                                  int count)
    {
        if (!asRoot())
            return connectAndSend(path, count);
        chmod(dir.path().c_str(), 0711);
        chmod(path.c_str(), 0666);
        int ends[2];
        if (pipe(ends) != 0)
            return {};
        const pid_t child = fork();
        if (child == 0) {
            close(ends[0]);
            if (setgid(65533) != 0 || setuid(65533) != 0)
                _exit(2);
            const ForeignOutcome outcome = connectAndSend(path, count);
            const std::string text = std::to_string(outcome.refused) + "\n" + outcome.refusal;
            const ssize_t written = write(ends[1], text.data(), text.size());
            _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
        }
        close(ends[1]);
        std::string text;
        char buffer[512];
        for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, std::size_t(got));
        close(ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ForeignOutcome outcome;
        const std::size_t newline = text.find('\n');
        if (newline == std::string::npos)
            return outcome;
        outcome.refused = std::stoi(text.substr(0, newline));
        outcome.refusal = text.substr(newline + 1);
        return outcome;
    }
};

TEST(ReportServerTest, ClientsOfAnotherUserAreRefusedWhateverTheModesAndLoggedOncePerMinute)
{
    const auto dir = ScratchDirectory::forSockets();
    const std::string path = dir.file("s.sock");
    ServerHarness harness;
    harness.server.setOwner(ForeignUser::listenerUid());
    ASSERT_FALSE(harness.server.start(path));

    constexpr int Attempts = 1000;
    const ForeignOutcome outcome = ForeignUser::connect(dir, path, Attempts);
    EXPECT_EQ(outcome.refused, Attempts) << "every connection is told why it is turned away";
    EXPECT_NE(outcome.refusal.find("takes reports only from its own user (uid "
                                   + std::to_string(ForeignUser::listenerUid()) + ")"),
              std::string::npos)
        << outcome.refusal;
    const std::vector<std::string> warnings = harness.recorder.waitForWarnings(1);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("refused a client of another user (uid "
                               + std::to_string(ForeignUser::clientUid()) + ")"),
              std::string::npos)
        << warnings[0];
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // a tick of the listener
    EXPECT_EQ(harness.recorder.warnings().size(), 1u) << "once a minute per user";
    EXPECT_TRUE(harness.recorder.reports().empty()) << "nothing of theirs is a report";

    if (ForeignUser::asRoot()) {
        // Root is let in, whoever the listener runs as.
        kv::ReportClient root;
        ASSERT_FALSE(root.connectTo(path, 0));
        ASSERT_TRUE(root.send({ 0, 1 }));
        ASSERT_TRUE(root.finish()) << root.lastError();
        EXPECT_EQ(harness.recorder.reports(), (std::vector<Report> { { 0, 1 } }));
    }
}

TEST(ReportServerTest, FloodOfBadLinesIsLoggedOncePerReasonPerSecondWithTheCount)
{
    constexpr int Sent = 1000;
    const auto dir = ScratchDirectory::forSockets();
    ServerHarness harness;
    ASSERT_FALSE(harness.server.start(dir.file("s.sock")));
    kv::ReportClient client;
    ASSERT_FALSE(client.connectTo(dir.file("s.sock")));
    for (int i = 0; i < Sent; ++i)
        ASSERT_TRUE(client.sendMessage("not a report\n"));
    ASSERT_TRUE(client.finish());
    // Every bad line is accounted for: the ones told and the counts of the others.
    auto accounted = [&harness] {
        long lines = 0;
        for (const std::string &warning : harness.recorder.warnings()) {
            const std::size_t at = warning.find(" (and ");
            lines += 1 + (at == std::string::npos ? 0 : std::stol(warning.substr(at + 6)));
        }
        return lines;
    };
    for (int wait = 0; wait < 50 && accounted() < Sent; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(accounted(), Sent);
    const std::vector<std::string> warnings = harness.recorder.warnings();
    EXPECT_LE(warnings.size(), 4u);
    ASSERT_GE(warnings.size(), 2u);
    EXPECT_NE(warnings.back().find("more in the last second)"), std::string::npos)
        << warnings.back();
}

TEST(ReportServerTest, AnotherUsersLiveSocketIsNotTakenForAnotherCopy)
{
    const auto dir = ScratchDirectory::forSockets();
    const std::string path = dir.file("s.sock");
    ServerHarness theirs;
    ASSERT_FALSE(theirs.server.start(path));
    ServerHarness ours;
    ours.server.setOwner(getuid() + 1);
    const auto locked = ours.server.start(path);
    ASSERT_TRUE(locked);
    EXPECT_FALSE(locked->taken);
    EXPECT_TRUE(locked->otherUser);
    EXPECT_NE(locked->reason.find("another user's socket (uid " + std::to_string(getuid()) + ")"),
              std::string::npos)
        << locked->reason;
    EXPECT_EQ(locked->reason.find("another copy"), std::string::npos) << locked->reason;

    // An older program, which takes no lock, serving a stream there.
    const std::string streamPath = dir.file("stream.sock");
    const kv::UniqueFd stream = listeningStreamSocket(streamPath);
    ASSERT_TRUE(stream);
    ServerHarness beside;
    beside.server.setOwner(getuid() + 1);
    const auto unlocked = beside.server.start(streamPath);
    ASSERT_TRUE(unlocked);
    EXPECT_TRUE(unlocked->otherUser);
    EXPECT_NE(unlocked->reason.find("another user's socket"), std::string::npos)
        << unlocked->reason;
}

} // namespace
