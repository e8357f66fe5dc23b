// libkv330 through its C interface: argument order of the event callback, diagnostics
// through the logger callback, one listener however often it is prepared, and the socket
// file gone when the process ends.
#include "device/kv330api.h"
#include "tests/device/serverharness.h"
#include "tools/simulator/reportclient.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<std::array<std::int32_t, 3>> g_events;
std::vector<std::pair<std::int32_t, std::string>> g_logs;

void recordEvent(std::int32_t a, std::int32_t b, std::int32_t c)
{
    const std::lock_guard lock(g_mutex);
    g_events.push_back({ a, b, c });
    g_changed.notify_all();
}

void recordLog(std::int32_t level, const char *message)
{
    const std::lock_guard lock(g_mutex);
    g_logs.emplace_back(level, message);
    g_changed.notify_all();
}

template<typename Predicate> bool waitFor(Predicate done)
{
    std::unique_lock lock(g_mutex);
    return g_changed.wait_for(lock, std::chrono::seconds(10), done);
}

TEST(Kv330LibraryTest, DeliversInput2UnusedInput1AndLogsBadLines)
{
    kvtest::ScratchDir dir;
    const std::string path = dir.file("lib.sock");
    ASSERT_EQ(setenv("KV330_SOCKET", path.c_str(), 1), 0);
    EXPECT_EQ(KV130_RegisterCallback(&recordEvent), KV130_OK);
    EXPECT_EQ(KV130_RegisterLoggerCallback(&recordLog), KV130_OK);
    EXPECT_EQ(KV130_alloc(), KV130_OK);
    EXPECT_EQ(KV130_alloc(), KV130_OK) << "preparing again is harmless";

    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    kv330::ReportClient client;
    ASSERT_FALSE(client.connectTo(path));
    ASSERT_TRUE(client.sendRaw("1 0\nrubbish\n5 -1\n0 1\n"));
    ASSERT_TRUE(waitFor([] { return g_events.size() >= 3; }));
    ASSERT_TRUE(waitFor([] {
        for (const auto &[level, message] : g_logs) {
            if (level == 2 && message.find("ignored") != std::string::npos)
                return true;
        }
        return false;
    }));
    const std::lock_guard lock(g_mutex);
    const std::vector<std::array<std::int32_t, 3>> expected { { 0, 0, 1 }, { -1, 0, 5 },
                                                              { 1, 0, 0 } };
    EXPECT_EQ(g_events, expected);
}

TEST(Kv330LibraryTest, SocketFileIsRemovedWhenTheProcessExits)
{
    kvtest::ScratchDir dir;
    const std::string path = dir.file("exit.sock");
    // The helper prepares the library, checks the socket exists and returns from main.
    const std::string command =
        "KV330_SOCKET='" + path + "' '" KV_LIBRARY_EXIT_HELPER "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    struct stat info {};
    EXPECT_NE(stat(path.c_str(), &info), 0) << path << " left behind";
}

} // namespace
