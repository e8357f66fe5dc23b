// libkv330 through its C interface: argument order of the event callback, the timed event
// callback in its place with the time of sending, diagnostics through the logger callback,
// one listener however often it is prepared, and the socket file gone when the process
// ends.
#include "core/wallclock.h"
#include "kv330/kv330api.h"
#include "tests/common/librarycallbacks.h"
#include "tests/common/realtimestamps.h"
#include "tests/common/reportmessages.h"
#include "tests/common/scratchdirectory.h"
#include "tools/simulator/reportclient.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace kv::test::library;

// The library serves one socket for the whole process; every case here uses it.
const std::string &librarySocket()
{
    static const kv::test::ScratchDirectory dir = kv::test::ScratchDirectory::forSockets();
    static const std::string path = [] {
        const std::string file = dir.file("lib.sock");
        setenv("KV330_SOCKET", file.c_str(), 1);
        return file;
    }();
    return path;
}

TEST(Kv330LibraryTest, DeliversInput2UnusedInput1AndLogsBadLines)
{
    const std::string &path = librarySocket();
    EXPECT_EQ(KV130_RegisterCallback(&recordEvent), KV130_OK);
    EXPECT_EQ(KV130_RegisterLoggerCallback(&recordLog), KV130_OK);
    EXPECT_EQ(KV130_alloc(), KV130_OK);
    EXPECT_EQ(KV130_alloc(), KV130_OK) << "preparing again is harmless";

    struct stat info
    { };
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    kv::ReportClient client;
    ASSERT_FALSE(client.connectTo(path));
    ASSERT_TRUE(kv::test::sendLines(client, "1 0\nrubbish\n5 -1\n0 1\n"));
    ASSERT_TRUE(waitUntil([] { return events.size() >= 3; }));
    ASSERT_TRUE(waitUntil([] {
        for (const auto &[level, message] : logs) {
            if (level == 2 && message.find("ignored") != std::string::npos)
                return true;
        }
        return false;
    }));
    const std::lock_guard lock(mutex);
    const std::vector<Event> expected { { 0, 0, 1 }, { -1, 0, 5 }, { 1, 0, 0 } };
    EXPECT_EQ(events, expected);
}

TEST(Kv330LibraryTest, TimedCallbackGetsEachReportWithItsTimeOfSendingInsteadOfThePlainOne)
{
    const std::string &path = librarySocket();
    ASSERT_EQ(KV130_alloc(), KV130_OK);
    EXPECT_EQ(KV130_RegisterCallback(&recordEvent), KV130_OK);
    EXPECT_EQ(KV130_RegisterTimedCallback(&recordTimedEvent), KV130_OK);
    {
        const std::lock_guard lock(mutex);
        events.clear();
    }
    kv::ReportClient client;
    ASSERT_FALSE(client.connectTo(path));
    // The first report shows the library has taken the connection (and stamps its messages).
    ASSERT_TRUE(client.send({ 1, 0 }));
    ASSERT_TRUE(waitUntil([] { return timedEvents.size() >= 1; }));

    const timespec before = kv::systemRealTime();
    ASSERT_TRUE(client.send({ 0, 1 }));
    const timespec after = kv::systemRealTime();
    ASSERT_TRUE(waitUntil([] { return timedEvents.size() >= 2; }));

    // Cleared, the plain callback takes the reports again.
    EXPECT_EQ(KV130_RegisterTimedCallback(nullptr), KV130_OK);
    ASSERT_TRUE(client.send({ 1, 1 }));
    ASSERT_TRUE(waitForEvents(1));

    const std::lock_guard lock(mutex);
    EXPECT_EQ(timedEvents, (std::vector<Event> { { 0, 0, 1 }, { 1, 0, 0 } }));
    EXPECT_EQ(events, (std::vector<Event> { { 1, 0, 1 } })) << "never delivered twice";
    // Stamped by the system during the send, whenever the library's thread woke.
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_GE(kv::test::nanosecondsOf(stamps[1]), kv::test::nanosecondsOf(before));
    EXPECT_LE(kv::test::nanosecondsOf(stamps[1]), kv::test::nanosecondsOf(after));
}

TEST(Kv330LibraryTest, SocketFileIsRemovedWhenTheProcessExits)
{
    const auto dir = kv::test::ScratchDirectory::forSockets();
    const std::string path = dir.file("exit.sock");
    // The helper prepares the library, checks the socket exists and returns from main.
    const std::string command = "KV330_SOCKET='" + path + "' '" KV_LIBRARY_EXIT_HELPER "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    struct stat info
    { };
    EXPECT_NE(stat(path.c_str(), &info), 0) << path << " left behind";
}

} // namespace
