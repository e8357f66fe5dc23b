// The report listener: line splitting across writes, bad lines, many and slow clients,
// and the socket file's life.
#include "device/reportserver.h"
#include "tests/common/scratchdirectory.h"
#include "tests/device/serverharness.h"
#include "tools/simulator/reportclient.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <fstream>
#include <thread>

namespace {

using kv::Report;
using kv::test::ScratchDirectory;
using kv::test::ServerHarness;

// The same byte stream, written in pieces of different sizes, gives the same reports.
class ReportStreamTest : public ::testing::TestWithParam<std::size_t>
{ };

TEST_P(ReportStreamTest, KeepsGoodLinesInOrderAndOnlyLogsBadOnes)
{
    const std::string stream = "1 0\n"
                               "# comment\n"
                               "\n"
                               "not a report\n"
        + std::string(300, '7') + "\n" // oversized: dropped whole
        + "0 1\r\n"
          "3000000000 0\n" // out of range
          "2 -1\n"
        + std::string(129, ' ') + "\n" // oversized even if blank
        + "0 0\n";
    const auto dir = ScratchDirectory::forSockets();
    ServerHarness harness;
    ASSERT_FALSE(harness.server.start(dir.file("s.sock")));
    kv::ReportClient client;
    ASSERT_FALSE(client.connectTo(dir.file("s.sock")));

    const std::size_t piece = GetParam();
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        ASSERT_TRUE(client.sendRaw(std::string_view(stream).substr(at, piece)));
        if (piece < 8)
            std::this_thread::sleep_for(std::chrono::microseconds(200)); // separate reads
    }
    const std::vector<Report> expected { { 1, 0 }, { 0, 1 }, { 2, -1 }, { 0, 0 } };
    EXPECT_EQ(harness.recorder.waitForReports(expected.size()), expected);
    const std::vector<std::string> warnings = harness.recorder.waitForWarnings(4);
    EXPECT_EQ(warnings.size(), 4u);
    client.close();
    harness.server.stop();
    EXPECT_EQ(harness.recorder.reports(), expected) << "nothing more arrives after the last line";
}

INSTANTIATE_TEST_SUITE_P(PieceSizes, ReportStreamTest, ::testing::Values(1, 3, 7, 64, 100000));

TEST(ReportServerTest, PartialLineOfOneClientDoesNotHoldUpAnother)
{
    const auto dir = ScratchDirectory::forSockets();
    ServerHarness harness;
    ASSERT_FALSE(harness.server.start(dir.file("s.sock")));
    kv::ReportClient slow;
    kv::ReportClient quick;
    ASSERT_FALSE(slow.connectTo(dir.file("s.sock")));
    ASSERT_FALSE(quick.connectTo(dir.file("s.sock")));

    ASSERT_TRUE(slow.sendRaw("1 "));
    ASSERT_TRUE(quick.sendRaw("0 1\n"));
    EXPECT_EQ(harness.recorder.waitForReports(1), (std::vector<Report> { { 0, 1 } }));
    ASSERT_TRUE(slow.sendRaw("1\n"));
    EXPECT_EQ(harness.recorder.waitForReports(2), (std::vector<Report> { { 0, 1 }, { 1, 1 } }));
}

TEST(ReportServerTest, UnfinishedLineAtDisconnectIsNoReport)
{
    const auto dir = ScratchDirectory::forSockets();
    ServerHarness harness;
    ASSERT_FALSE(harness.server.start(dir.file("s.sock")));
    {
        kv::ReportClient client;
        ASSERT_FALSE(client.connectTo(dir.file("s.sock")));
        ASSERT_TRUE(client.sendRaw("1 0\n0 1"));
    }
    EXPECT_EQ(harness.recorder.waitForWarnings(1).size(), 1u);
    EXPECT_EQ(harness.recorder.reports(), (std::vector<Report> { { 1, 0 } }));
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
    harness.server.stop();
    EXPECT_NE(stat(path.c_str(), &info), 0);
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
    EXPECT_TRUE(second.server.start(stale)) << "another listener is live there";
    kv::ReportClient client;
    ASSERT_FALSE(client.connectTo(stale));
    ASSERT_TRUE(client.send({ 1, 1 }));
    EXPECT_EQ(first.recorder.waitForReports(1), (std::vector<Report> { { 1, 1 } }));

    const std::string plain = dir.file("notes.txt");
    std::ofstream(plain) << "keep me\n";
    ServerHarness third;
    EXPECT_TRUE(third.server.start(plain));
    std::ifstream kept(plain);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");

    ServerHarness fourth;
    EXPECT_TRUE(fourth.server.start("/tmp/" + std::string(200, 'p') + ".sock"));
    EXPECT_FALSE(fourth.recorder.waitForWarnings(1).empty()) << "the failure is logged";
}

} // namespace
