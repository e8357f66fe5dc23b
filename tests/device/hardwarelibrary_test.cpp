// The library's choice of source from its configuration file: a bad file or a device
// that cannot be opened leaves the socket working and says why; an input device (here a
// FIFO of recorded events) reaches the event callback beside the socket. Each case runs
// in a process of its own, since the library is prepared once per process.
#include "device/hardwaresource.h"
#include "device/kv330api.h"
#include "tests/common/casename.h"
#include "tests/common/childcheck.h"
#include "tests/common/realtimestamps.h"
#include "tests/common/reportrecorder.h"
#include "tests/common/scratchdirectory.h"
#include "tests/device/inputevents.h"
#include "tests/device/librarycallbacks.h"
#include "tests/device/reportmessages.h"
#include "tools/simulator/reportclient.h"

#include <gtest/gtest.h>

#include <linux/input.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

using namespace kv::test::library;

// Prepares the library with the configuration text, in the order the program uses
// (prepare, event callback, logger) unless loggerFirst, and checks that the socket
// still delivers reports.
int runFallback(const std::string &configText, const std::string &expectedLog, bool loggerFirst)
{
    const auto dir = kv::test::ScratchDirectory::forSockets();
    const std::string config = dir.file("kv330.conf");
    const std::string socket = dir.file("kv330.sock");
    if (!configText.empty())
        std::ofstream(config) << configText;
    setenv("KV330_CONFIG", config.c_str(), 1);
    setenv("KV330_SOCKET", socket.c_str(), 1);
    if (loggerFirst)
        KV130_RegisterLoggerCallback(&recordLog);
    KV_CHECK(KV130_alloc() == KV130_OK);
    KV130_RegisterCallback(&recordEvent);
    if (loggerFirst)
        KV_CHECK(waitForLog(2, expectedLog));

    kv::ReportClient client;
    KV_CHECK(!client.connectTo(socket));
    KV_CHECK(kv::test::sendLines(client, "1 0\n0 1\n"));
    KV_CHECK(waitForEvents(2));
    const std::lock_guard lock(mutex);
    KV_CHECK((events == std::vector<Event> { { 0, 0, 1 }, { 1, 0, 0 } }));
    return 0;
}

struct FallbackCase
{
    const char *name;
    const char *config; // empty: no file at KV330_CONFIG
    const char *expectedLog; // in the logger's messages and on standard error
};

class HardwareFallbackTest : public ::testing::TestWithParam<FallbackCase>
{ };

TEST_P(HardwareFallbackTest, SocketStillWorksAndTheReasonIsLogged)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FallbackCase &c = GetParam();
    EXPECT_EXIT(std::exit(runFallback(c.config, c.expectedLog, true)), ::testing::ExitedWithCode(0),
                c.expectedLog);
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, HardwareFallbackTest,
    ::testing::Values(
        FallbackCase { "UnknownKey", "source = serial\nserial.port = /dev/ttyUSB0\n",
                       "unknown key \"serial.port\"" },
        FallbackCase { "BadValue",
                       "source = input\ninput.device = /dev/input/event0\n"
                       "input.key1 = KEY_F1\ninput.key2 = KEY_WHAT\n",
                       "bad value \"KEY_WHAT\"" },
        FallbackCase { "MissingSerialPort",
                       "source = serial\nserial.device = /nonexistent/ttyUSB9\n",
                       "cannot open /nonexistent/ttyUSB9: No such file or directory; using "
                       "the socket only" },
        FallbackCase { "NotASerialPort", "source = serial\nserial.device = /dev/null\n",
                       "/dev/null has no modem lines" },
        FallbackCase { "NotAnInputDevice",
                       "source = input\ninput.device = /dev/null\ninput.key1 = KEY_A\n"
                       "input.key2 = KEY_B\n",
                       "/dev/null is not an input event device" },
        FallbackCase { "NamedFileMissing", "", "no configuration file" }),
    kv::test::CaseName());

TEST(HardwareFallbackOrderTest, ProblemsReachStandardErrorWhenTheLoggerComesLate)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(runFallback("source = serial\n", "needs serial.device", false)),
                ::testing::ExitedWithCode(0), "kv330: .*needs serial.device");
}

// An input device given as a FIFO: the library reads the records written into it, and
// hands them to the plain or the timed event callback, whichever is registered.
int runInputDevice(bool timed)
{
    const auto dir = kv::test::ScratchDirectory::forSockets();
    const std::string config = dir.file("kv330.conf");
    const std::string socket = dir.file("kv330.sock");
    const std::string fifo = dir.file("events");
    KV_CHECK(mkfifo(fifo.c_str(), 0600) == 0);
    std::ofstream(config) << "# a button box\nsource = input\ninput.device = " << fifo
                          << "\ninput.key1 = KEY_F1\ninput.key2 = 257 # BTN_1\n";
    setenv("KV330_CONFIG", config.c_str(), 1);
    setenv("KV330_SOCKET", socket.c_str(), 1);
    KV130_RegisterLoggerCallback(&recordLog);
    KV_CHECK(KV130_alloc() == KV130_OK);
    KV_CHECK(waitForLog(1, "inputs from input device " + fifo));

    const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    KV_CHECK(writer >= 0);
    using kv::test::keyEvent;
    using kv::test::stampedAt;
    const std::string keys = kv::test::bytesOf(
        { stampedAt(keyEvent(KEY_F1, 1), 1000, 1), stampedAt(keyEvent(BTN_1, 1), 1000, 2),
          stampedAt(keyEvent(BTN_1, 2), 1000, 3), stampedAt(keyEvent(KEY_F1, 0), 1000, 4) });
    KV_CHECK(write(writer, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size()));
    // Without an event callback nothing may be delivered, nor lost.
    const auto delivered = [] { return events.size() + timedEvents.size(); };
    KV_CHECK(!waitUntil([&] { return delivered() > 0; }, std::chrono::milliseconds(100)));
    if (timed)
        KV130_RegisterTimedCallback(&recordTimedEvent);
    else
        KV130_RegisterCallback(&recordEvent);
    KV_CHECK(waitUntil([&] { return delivered() >= 4; }));

    // The socket works beside the device.
    kv::ReportClient client;
    KV_CHECK(!client.connectTo(socket));
    KV_CHECK(client.send({ -1, 5 }));
    KV_CHECK(waitUntil([&] { return delivered() >= 5; }));

    close(writer);
    KV_CHECK(waitForLog(2, "end of file"));
    const std::lock_guard lock(mutex);
    // (input 2, 0, input 1): start state, F1 down, BTN_1 down, F1 up, then the socket's.
    const std::vector<Event> expected {
        { 0, 0, 0 }, { 0, 0, 1 }, { 1, 0, 1 }, { 1, 0, 0 }, { 5, 0, -1 }
    };
    KV_CHECK((timed ? timedEvents : events) == expected);
    KV_CHECK(delivered() == expected.size());
    if (timed) {
        // The device's changes with the times of their events.
        const std::vector<std::int64_t> all = kv::test::nanosecondsOf(stamps);
        const std::vector<std::int64_t> changes(all.begin() + 1, all.begin() + 4);
        KV_CHECK((
            changes
            == std::vector<std::int64_t> { 1000'000'001'000, 1000'000'002'000, 1000'000'004'000 }));
    }
    return 0;
}

struct CallbackCase
{
    const char *name;
    bool timed;
};

class HardwareLibraryInputTest : public ::testing::TestWithParam<CallbackCase>
{ };

TEST_P(HardwareLibraryInputTest, InputDeviceReportsReachTheEventCallbackBesideTheSocket)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(runInputDevice(GetParam().timed)), ::testing::ExitedWithCode(0),
                "kv330: inputs from input device");
}

INSTANTIATE_TEST_SUITE_P(Callbacks, HardwareLibraryInputTest,
                         ::testing::Values(CallbackCase { "Plain", false },
                                           CallbackCase { "Timed", true }),
                         kv::test::CaseName());

// A device left waiting for the event callback must not hold up the process's end.
TEST(HardwareLibraryTest, ProcessEndsWhileTheFirstReportWaitsForACallback)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        const auto dir = kv::test::ScratchDirectory::forSockets();
        const std::string config = dir.file("kv330.conf");
        const std::string fifo = dir.file("events");
        if (mkfifo(fifo.c_str(), 0600) != 0)
            return 1;
        std::ofstream(config) << "source = input\ninput.device = " << fifo
                              << "\ninput.key1 = BTN_0\ninput.key2 = BTN_1\n";
        setenv("KV330_CONFIG", config.c_str(), 1);
        setenv("KV330_SOCKET", dir.file("kv330.sock").c_str(), 1);
        return KV130_alloc() == KV130_OK ? 0 : 1;
    };
    EXPECT_EXIT(std::exit(run()), ::testing::ExitedWithCode(0), "inputs from input device");
}

TEST(HardwareSourceTest, SocketSourceStartsNothing)
{
    kv::test::ReportRecorder recorder;
    const kv::StartedSource started
        = kv::startHardwareSource(kv::SourceConfig {}, recorder.reportSink(), recorder.logSink());
    EXPECT_FALSE(started.source);
    EXPECT_TRUE(started.error.empty());
}

TEST(HardwareSourceTest, RegularFileIsNoInputDevice)
{
    const kv::test::ScratchDirectory dir;
    const std::string file = dir.file("events.bin");
    std::ofstream(file) << "x";
    kv::SourceConfig config;
    config.source = kv::SourceKind::Input;
    config.inputDevice = file;
    config.inputKey1 = KEY_A;
    config.inputKey2 = KEY_B;
    kv::test::ReportRecorder recorder;
    const kv::StartedSource started
        = kv::startHardwareSource(config, recorder.reportSink(), recorder.logSink());
    EXPECT_FALSE(started.source);
    EXPECT_NE(started.error.find("neither an input event device nor a FIFO"), std::string::npos)
        << started.error;
}

} // namespace
