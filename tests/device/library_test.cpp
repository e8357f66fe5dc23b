// libkv330 through its C interface: argument order of the event callback, diagnostics
// through the logger callback, one listener however often it is prepared, and the socket
// file gone when the process ends.
#include "device/kv330api.h"
#include "tests/common/scratchdirectory.h"
#include "tests/device/librarycallbacks.h"
#include "tests/device/reportmessages.h"
#include "tools/simulator/reportclient.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace kv::test::library;

TEST(Kv330LibraryTest, DeliversInput2UnusedInput1AndLogsBadLines)
{
    const auto dir = kv::test::ScratchDirectory::forSockets();
    const std::string path = dir.file("lib.sock");
    ASSERT_EQ(setenv("KV330_SOCKET", path.c_str(), 1), 0);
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
