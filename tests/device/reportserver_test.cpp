// The report listener: one report per message, bad messages, stamps from the time of
// sending, many, busy and surplus clients, and the socket file's life.
#include "core/wallclock.h"
#include "device/reportserver.h"
#include "tests/common/realtimestamps.h"
#include "tests/common/scratchdirectory.h"
#include "tests/device/serverharness.h"
#include "tools/simulator/reportclient.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using kv::Report;
using kv::test::ScratchDirectory;
using kv::test::ServerHarness;

// The thirteen messages are sent in order through one client. Only the four well-formed
// single-line reports may come out, and exactly six warnings are expected. The comment, the blank
// line and the empty message are passed over without a warning, and the four reports make seven.
// That leaves six warned about: the text, the 300-digit line, the 5000-byte message, the
// out-of-range number, the two-line message and the 129-space line.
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
    // start and connectTo report failure with a true value, so ASSERT_FALSE means the listener is
    // up and the client is connected.
    ASSERT_FALSE(harness.server.start(dir.file("s.sock")));
    kv::ReportClient client;
    ASSERT_FALSE(client.connectTo(dir.file("s.sock")));
    for (const std::string &message : messages)
        ASSERT_TRUE(client.sendMessage(message));

    const std::vector<Report> expected { { 1, 0 }, { 0, 1 }, { 2, -1 }, { 0, 0 } };
    // Comparing whole vectors checks both which reports arrived and their order.
    EXPECT_EQ(harness.recorder.waitForReports(expected.size()), expected);
    const std::vector<std::string> warnings = harness.recorder.waitForWarnings(6);
    EXPECT_EQ(warnings.size(), 6u);
    // Stopping before the last check makes any report still queued behind the last good one show
    // up as a difference.
    client.close();
    harness.server.stop();
    EXPECT_EQ(harness.recorder.reports(), expected) << "nothing more arrives after the last one";
}

// The client goes out of scope right after its last send, so its departure follows the messages
// closely. All three reports must still arrive, and the empty messages among them must raise no
// warning.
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

// The sink blocks the server's thread on the busy client's first report. While it is blocked, 100
// more reports from the busy client and one from the quick client pile up. After the release, the
// quick one's report must come out near the front, not behind all of the busy client's backlog.
TEST(ReportServerTest, BusyClientDoesNotHoldUpAnother)
{
    const auto dir = ScratchDirectory::forSockets();
    kv::test::ReportRecorder recorder;
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool released = false;
    // The recorder's sink is called after the gate, so the recorder sees reports in the order the
    // server handed them over.
    const kv::ReportSink record = recorder.reportSink();
    kv::ReportServer server(
        [&](const Report &report, const timespec &stamp) {
            if (report == Report { 9, 0 }) {
                // The busy client's first report holds the server while both queue up.
                std::unique_lock lock(mutex);
                holding = true;
                changed.notify_all();
                // Waiting on the condition variable releases the mutex, so the test thread can set
                // released and wake it.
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
    // The quick client's first report is awaited before the busy one blocks the server. This shows
    // the server already serves the quick client's connection.
    ASSERT_TRUE(quick.send({ 0, 5 }));
    ASSERT_EQ(recorder.waitForReports(1).size(), 1u) << "both clients are taken";

    constexpr int Queued = 100;
    ASSERT_TRUE(busy.send({ 9, 0 }));
    {
        std::unique_lock lock(mutex);
        // The ten-second bound makes a server that never delivers the busy report fail the test
        // rather than hang it.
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

    // Worked count: {0,5} plus {9,0} plus {9,1} to {9,100} plus {0,6} is 1 + 1 + 100 + 1 = 103
    // reports.
    const std::vector<Report> reports = recorder.waitForReports(Queued + 3);
    ASSERT_EQ(reports.size(), std::size_t { Queued + 3 });
    // {0,5} sits at index 0. At most two busy turns of MessagesPerTurn reports each can come
    // before {0,6}: the one under way when it was sent and the next. That bounds its index by 1 +
    // 2 * MessagesPerTurn.
    const auto quickAt = std::find(reports.begin(), reports.end(), Report { 0, 6 });
    ASSERT_NE(quickAt, reports.end());
    // The busy client's turn ends after a few messages. The quick one's report came after
    // the server last looked, so it is read in the next round, after the busy one's next turn.
    EXPECT_LE(quickAt - reports.begin(), 1 + 2 * kv::ReportServer::MessagesPerTurn);
}

// The sink notes the wall-clock time of each call. On {9,9} it waits until the test publishes when
// {1,0} was sent, then sleeps until Delay past that. So {1,0} is read at least 200 ms late, yet
// its stamp must fall within 50 ms of the send.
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
                    // Adding 200,000,000 ns can push tv_nsec past a second, so it is carried into
                    // tv_sec. For example, 900,000,000 + 200,000,000 = 1,100,000,000 becomes one
                    // more second and 100,000,000 ns.
                    until.tv_nsec += static_cast<long>(Delay * 1e9);
                    until.tv_sec += until.tv_nsec / 1'000'000'000;
                    until.tv_nsec %= 1'000'000'000;
                    // The mutex is not held through the sleep, so the test thread is never blocked
                    // on it while the server's thread waits.
                    lock.unlock();
                    // With TIMER_ABSTIME the sleep runs to an absolute wall-clock deadline. After
                    // a signal returns EINTR, retrying with the same deadline does not add time.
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
    // The time is taken before the send, so a stamp at or after it and less than 50 ms later can
    // only be the sending time.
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
    // readAt[1] is when the sink had {1,0} in hand. The sleep puts it at least Delay after before,
    // so a read-time stamp would miss the 50 ms bound.
    EXPECT_GE(secondsBetween(before, readAt[1]), Delay);
}

// 24 threads each send 2000 reports, with input1 as the client's number and input2 as its
// sequence, for 48,000 in all. next holds each client's expected next sequence, so interleaving
// between clients is allowed but any reordering within one client fails.
TEST(ReportServerTest, ManyClientsAtOnceEachKeepTheirOrder)
{
    constexpr int Clients = 24;
    constexpr int PerClient = 2000;
    const auto dir = ScratchDirectory::forSockets();
    ServerHarness harness;
    ASSERT_FALSE(harness.server.start(dir.file("s.sock")));
    std::vector<std::thread> senders;
    for (int id = 0; id < Clients; ++id) {
        // id is captured by value because the loop variable changes while the threads run.
        senders.emplace_back([&dir, id] {
            kv::ReportClient client;
            // A client that fails to connect sends nothing, which shows up as too few reports at
            // the size check.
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
    // The 0777 mask drops the file-type bits, so only read and write for the owner may remain.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(harness.server.start(path)) << "a running server does not start twice";
    // The refused second start leaves the running listener as it was.
    {
        kv::ReportClient client;
        ASSERT_FALSE(client.connectTo(path));
        ASSERT_TRUE(client.sendMessage("1 0\n"));
    }
    EXPECT_EQ(harness.recorder.waitForReports(1), (std::vector<Report> { { 1, 0 } }));
    harness.server.stop();
    EXPECT_NE(stat(path.c_str(), &info), 0);
    // A second stop on a stopped server must do nothing harmful.
    harness.server.stop(); // harmless
}

// After replacing one stale socket file, start must refuse four paths: a live listener of its own
// kind, a live stream listener, a regular file and a path too long for sun_path (108 bytes on
// Linux).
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
        // Binding creates the socket file. Closing without unlinking leaves the file with nothing
        // listening behind it.
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        close(fd);
    }
    ServerHarness first;
    ASSERT_FALSE(first.server.start(stale));

    ServerHarness second;
    // The first server now listens there, so the second start must fail, and the client's report
    // must reach the first.
    EXPECT_TRUE(second.server.start(stale)) << "another listener is live there";
    kv::ReportClient client;
    ASSERT_FALSE(client.connectTo(stale));
    ASSERT_TRUE(client.send({ 1, 1 }));
    EXPECT_EQ(first.recorder.waitForReports(1), (std::vector<Report> { { 1, 1 } }));

    // A live socket of another type: an older program serving a stream there.
    const std::string streamPath = dir.file("stream.sock");
    const kv::UniqueFd stream(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, streamPath.c_str());
        ASSERT_EQ(bind(stream.get(), reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ASSERT_EQ(listen(stream.get(), 4), 0);
    }
    ServerHarness streamed;
    EXPECT_TRUE(streamed.server.start(streamPath)) << "a live stream listener is there";
    struct stat still
    { };
    EXPECT_EQ(stat(streamPath.c_str(), &still), 0) << "and its file is left alone";

    const std::string plain = dir.file("notes.txt");
    std::ofstream(plain) << "keep me\n";
    ServerHarness third;
    // A regular file is refused, and reading it back shows its text untouched.
    EXPECT_TRUE(third.server.start(plain));
    std::ifstream kept(plain);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");

    ServerHarness fourth;
    // "/tmp/" plus 200 characters plus ".sock" is 210 characters, longer than sun_path can hold.
    EXPECT_TRUE(fourth.server.start("/tmp/" + std::string(200, 'p') + ".sock"));
    EXPECT_FALSE(fourth.recorder.waitForWarnings(1).empty()) << "the failure is logged";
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
    // The listener is of another socket type, so the stream connect fails. errno is read right
    // after it.
    EXPECT_NE(connect(stream.get(), reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    EXPECT_EQ(errno, EPROTOTYPE);
}

// The server's MaxClients places are filled one at a time. Each report is awaited so that every
// connection is served before the next one comes.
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
    kv::ReportClient refused;
    // The kernel queues the connection in the listen backlog, so connecting succeeds even though
    // the server then turns it away.
    ASSERT_FALSE(refused.connectTo(path)) << "the system queues the connection";
    EXPECT_TRUE(harness.recorder.waitForLog(kv::LogLevel::Warning, "too many clients"));
    // Closed at once: sending fails soon (what was queued before goes nowhere).
    bool sent = true;
    // Up to 1000 attempts 10 ms apart give the server about ten seconds to close the refused
    // connection.
    for (int attempt = 0; attempt < 1000 && sent; ++attempt) {
        sent = refused.send({ -1, -1 });
        if (sent)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(sent);

    // Dropping the first client frees a place. The new client's report must then come last, and no
    // {-1,-1} may have got through.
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
