// The library's choice of source from its configuration file: a file that cannot be used
// leaves the socket working and says why; a configured device alone drives the inputs, the
// socket not served: one that cannot be opened yet is away and tried again, one of the
// wrong kind has failed. An input device (here a FIFO of recorded events) reaches the
// event callback, its states at each opening the starting-state callback, and it is opened
// again after it went away. Each case runs in a process of its own, since the library is
// prepared once per process.
#include "base/uniquefd.h"
#include "kv330/hardwaresource.h"
#include "kv330/kv330api.h"
#include "tests/common/casename.h"
#include "tests/common/childcheck.h"
#include "tests/common/inputevents.h"
#include "tests/common/librarycallbacks.h"
#include "tests/common/realtimestamps.h"
#include "tests/common/reportmessages.h"
#include "tests/common/reportrecorder.h"
#include "tests/common/scratchdirectory.h"
#include "tools/simulator/reportclient.h"

#include <gtest/gtest.h>

#include <linux/input.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using namespace kv::test::library;

// Prepares the library with the configuration text, in the order the program uses
// (prepare, event callback, logger) unless loggerFirst, and checks that the reason and the
// fallback are logged, in that order, and that the socket delivers reports.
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
    // A logger that comes late is handed what was said before it, in order.
    if (!loggerFirst)
        KV130_RegisterLoggerCallback(&recordLog);
    KV_CHECK(waitForLog(2, expectedLog));
    KV_CHECK(waitForLog(2, "using the socket"));
    {
        const std::lock_guard lock(mutex);
        std::size_t expected = logs.size();
        std::size_t fallback = logs.size();
        for (std::size_t i = 0; i < logs.size(); ++i) {
            if (logs[i].second.find(expectedLog) != std::string::npos && expected == logs.size())
                expected = i;
            if (logs[i].second.find("using the socket") != std::string::npos)
                fallback = i;
        }
        KV_CHECK(expected <= fallback);
    }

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
    ::testing::Values(FallbackCase { "UnknownKey", "source = serial\nserial.port = /dev/ttyUSB0\n",
                                     "unknown key \"serial.port\"" },
                      FallbackCase { "BadValue",
                                     "source = input\ninput.device = /dev/input/event0\n"
                                     "input.key1 = KEY_F1\ninput.key2 = KEY_WHAT\n",
                                     "bad value \"KEY_WHAT\"" },
                      FallbackCase { "MissingDevicePath", "source = serial\nserial.invert = both\n",
                                     "needs serial.device" },
                      FallbackCase { "NamedFileMissing", "", "no configuration file" }),
    kv::test::CaseName());

TEST(HardwareFallbackOrderTest, ProblemsReachStandardErrorWhenTheLoggerComesLate)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(runFallback("source = serial\n", "needs serial.device", false)),
                ::testing::ExitedWithCode(0), "kv330: .*needs serial.device");
}

// Each '@' in `text` replaced by `with`.
std::string withScratch(std::string text, const std::string &with)
{
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, with);
        at += with.size();
    }
    return text;
}

// Prepares the library with a configuration naming a device that cannot work now: the
// socket is not served, the status says which device and why, and the logger too. An '@'
// in the texts stands for a scratch folder.
int runDeviceDown(const std::string &configPattern, std::int32_t source,
                  const std::string &placePattern, std::int32_t state,
                  const std::string &reasonPattern)
{
    const auto dir = kv::test::ScratchDirectory::forSockets();
    const std::string config = dir.file("kv330.conf");
    const std::string socket = dir.file("kv330.sock");
    const std::string place = withScratch(placePattern, dir.path().string());
    const std::string reason = withScratch(reasonPattern, dir.path().string());
    std::ofstream(config) << withScratch(configPattern, dir.path().string());
    setenv("KV330_CONFIG", config.c_str(), 1);
    setenv("KV330_SOCKET", socket.c_str(), 1);
    KV130_RegisterStatusCallback(&recordStatus);
    KV_CHECK(KV130_alloc() == KV130_ERROR);
    const auto prepared = std::chrono::steady_clock::now();
    KV130_RegisterTimedCallback(&recordTimedEvent);
    KV130_RegisterLoggerCallback(&recordLog); // after alloc: its messages were kept
    KV_CHECK(waitForLog(2, reason));
    KV_CHECK(waitForState(state));
    {
        const std::lock_guard lock(mutex);
        const Status &status = statuses.back();
        KV_CHECK(status.source == source);
        KV_CHECK(status.place == place);
        KV_CHECK(status.detail.find(reason) != std::string::npos);
        KV_CHECK(status.inputKnown == 0);
        KV_CHECK(statuses.front().state == KV130_LINK_STARTING);
    }
    struct stat info
    { };
    KV_CHECK(stat(socket.c_str(), &info) != 0); // one source at a time
    kv::ReportClient client;
    KV_CHECK(client.connectTo(socket).has_value());
    if (state == KV130_LINK_AWAY) {
        // Missing for one attempt after the first (the attempts are a second apart), then a
        // plain file there: the next attempt gives up on it, which shows that the device was
        // tried again all along. Meanwhile the reason was said once, and no report made up.
        std::this_thread::sleep_until(prepared + std::chrono::milliseconds(1500));
        std::ofstream(place) << "not a device\n";
        KV_CHECK(waitForState(KV130_LINK_FAILED));
        const std::lock_guard lock(mutex);
        KV_CHECK(statuses.back().place == place);
        std::size_t said = 0;
        for (const auto &[level, message] : logs)
            said += message.find(reason) != std::string::npos ? 1 : 0;
        KV_CHECK(said == 1);
        // Away all along, until the file came (repeats of a state folded).
        std::vector<std::int32_t> states;
        for (const Status &status : statuses) {
            if (states.empty() || states.back() != status.state)
                states.push_back(status.state);
        }
        KV_CHECK((states
                  == std::vector<std::int32_t> { KV130_LINK_STARTING, KV130_LINK_AWAY,
                                                 KV130_LINK_FAILED }));
        // The status is told when it changes, not at every attempt.
        KV_CHECK(std::count_if(statuses.begin(), statuses.end(),
                               [](const Status &status) { return status.state == KV130_LINK_AWAY; })
                 == 1);
        KV_CHECK(timedEvents.empty());
    }
    return 0;
}

struct DeviceDownCase
{
    const char *name;
    const char *config;
    std::int32_t source;
    const char *place;
    std::int32_t state;
    const char *reason; // in the log, the status's detail and on standard error
    // '@' in config, place and reason: a scratch folder, where a missing device can appear
};

class DeviceDownTest : public ::testing::TestWithParam<DeviceDownCase>
{ };

TEST_P(DeviceDownTest, ConfiguredDeviceAloneIsTheSourceAndTheStatusSaysWhyItIsDown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const DeviceDownCase &c = GetParam();
    EXPECT_EXIT(std::exit(runDeviceDown(c.config, c.source, c.place, c.state, c.reason)),
                ::testing::ExitedWithCode(0), withScratch(c.reason, ".*"));
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceDownTest,
    ::testing::Values(
        DeviceDownCase { "MissingSerialPort", "source = serial\nserial.device = @/ttyUSB9\n",
                         KV130_SOURCE_SERIAL, "@/ttyUSB9", KV130_LINK_AWAY,
                         "cannot open @/ttyUSB9: No such file or directory" },
        DeviceDownCase { "MissingInputDevice",
                         "source = input\ninput.device = @/event9\n"
                         "input.key1 = KEY_A\ninput.key2 = KEY_B\n",
                         KV130_SOURCE_INPUT_DEVICE, "@/event9", KV130_LINK_AWAY,
                         "cannot open @/event9: No such file or directory" },
        DeviceDownCase { "NotASerialPort", "source = serial\nserial.device = /dev/null\n",
                         KV130_SOURCE_SERIAL, "/dev/null", KV130_LINK_FAILED,
                         "/dev/null has no modem lines" },
        DeviceDownCase { "NotAnInputDevice",
                         "source = input\ninput.device = /dev/null\ninput.key1 = KEY_A\n"
                         "input.key2 = KEY_B\n",
                         KV130_SOURCE_INPUT_DEVICE, "/dev/null", KV130_LINK_FAILED,
                         "/dev/null is not an input event device" }),
    kv::test::CaseName());

// An input device given as a FIFO: the library reads the records written into it and
// hands them to the plain or the timed event callback, whichever is registered; the
// states read at each opening go to the starting-state callback when there is one. When
// the writer leaves (the device unplugged) the device is away, and opened again a second
// later; no release is made up for the key still held.
int runInputDevice(bool timed, bool starting)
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
    KV130_RegisterStatusCallback(&recordStatus);
    if (starting)
        KV130_RegisterStartingStateCallback(&recordStartingState);
    KV_CHECK(KV130_alloc() == KV130_OK);
    KV_CHECK(waitForLog(1, "inputs from input device " + fifo));
    KV_CHECK(waitForState(KV130_LINK_OPEN));

    using kv::test::keyEvent;
    using kv::test::stampedAt;
    const auto writeKeys = [&fifo](const std::vector<input_event> &records) {
        return kv::test::plugInDevice(fifo, records);
    };
    // Without an event callback nothing may be delivered, nor lost.
    const auto delivered
        = [] { return events.size() + timedEvents.size() + startingStates.size(); };
    // Unplugged at once after these (BTN_1 still held).
    KV_CHECK(
        writeKeys({ stampedAt(keyEvent(KEY_F1, 1), 1000, 1), stampedAt(keyEvent(BTN_1, 1), 1000, 2),
                    stampedAt(keyEvent(BTN_1, 2), 1000, 3),
                    stampedAt(keyEvent(KEY_F1, 0), 1000, 4) })
            .isValid());
    KV_CHECK(!waitUntil([&] { return delivered() > 0; }, std::chrono::milliseconds(100)));
    if (timed)
        KV130_RegisterTimedCallback(&recordTimedEvent);
    else
        KV130_RegisterCallback(&recordEvent);
    KV_CHECK(waitUntil([&] { return delivered() >= 4; }));

    // The device is away, its inputs unknown.
    KV_CHECK(waitForLog(2, "input device " + fifo + " went away (end of file)"));
    KV_CHECK(waitForState(KV130_LINK_AWAY));
    {
        const std::lock_guard lock(mutex);
        KV_CHECK(statuses.back().inputKnown == 0);
    }
    // Opened again: its states read anew, and its changes reported as before.
    const kv::UniqueFd pluggedIn
        = writeKeys({ stampedAt(keyEvent(BTN_1, 0), 1001, 1), // no change: read as released
                      stampedAt(keyEvent(KEY_F1, 1), 1001, 2) });
    KV_CHECK(pluggedIn.isValid());
    KV_CHECK(waitForLog(1, "input device " + fifo + " is back"));
    KV_CHECK(waitUntil([&] { return delivered() >= 6; }));
    KV_CHECK(!waitUntil([&] { return delivered() > 6; }, std::chrono::milliseconds(100)));

    const std::lock_guard lock(mutex);
    KV_CHECK(statuses.back().state == KV130_LINK_OPEN);
    KV_CHECK(statuses.back().inputKnown == (KV130_INPUT1_KNOWN | KV130_INPUT2_KNOWN));
    KV_CHECK(statuses.back().source == KV130_SOURCE_INPUT_DEVICE);
    KV_CHECK(statuses.back().place == fifo);
    // (input 2, 0, input 1): F1 down, BTN_1 down, F1 up; reopened: F1 down.
    const std::vector<Event> changes { { 0, 0, 1 }, { 1, 0, 1 }, { 1, 0, 0 }, { 0, 0, 1 } };
    // Both openings read both keys as released (a FIFO cannot be asked).
    const Event released { 0, 0, 0 };
    const std::vector<Event> withStarts { released,   changes[0], changes[1],
                                          changes[2], released,   changes[3] };
    const std::vector<Event> &reports = timed ? timedEvents : events;
    if (starting) {
        KV_CHECK(startingStates == (std::vector<Event> { released, released }));
        KV_CHECK(reports == changes);
    } else {
        KV_CHECK(startingStates.empty());
        KV_CHECK(reports == withStarts);
    }
    KV_CHECK((timed ? events : timedEvents).empty());
    if (timed) {
        // The device's changes with the times of their events.
        std::vector<std::int64_t> all = kv::test::nanosecondsOf(stamps);
        if (!starting)
            all = { all[1], all[2], all[3], all[5] };
        KV_CHECK((all
                  == std::vector<std::int64_t> { 1000'000'001'000, 1000'000'002'000,
                                                 1000'000'004'000, 1001'000'002'000 }));
    }
    return 0;
}

struct CallbackCase
{
    const char *name;
    bool timed;
    bool starting;
};

class HardwareLibraryInputTest : public ::testing::TestWithParam<CallbackCase>
{ };

TEST_P(HardwareLibraryInputTest, InputDeviceDrivesTheInputsAndIsOpenedAgainAfterItWentAway)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const CallbackCase &c = GetParam();
    EXPECT_EXIT(std::exit(runInputDevice(c.timed, c.starting)), ::testing::ExitedWithCode(0),
                "kv330: inputs from input device");
}

INSTANTIATE_TEST_SUITE_P(Callbacks, HardwareLibraryInputTest,
                         ::testing::Values(CallbackCase { "Plain", false, false },
                                           CallbackCase { "Timed", true, false },
                                           CallbackCase { "TimedWithStartingStates", true, true },
                                           CallbackCase { "PlainWithStartingStates", false, true }),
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

TEST(HardwareSourceTest, SocketSourceOpensNothing)
{
    kv::test::ReportRecorder recorder;
    const kv::OpenAttempt opened = kv::openHardwareSource(
        kv::SourceConfig {}, recorder.reportSink(), recorder.logSink(), {});
    EXPECT_FALSE(opened.source);
    EXPECT_TRUE(opened.error.empty());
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
    const kv::OpenAttempt opened
        = kv::openHardwareSource(config, recorder.reportSink(), recorder.logSink(), {});
    EXPECT_FALSE(opened.source);
    EXPECT_TRUE(opened.lasting) << "trying again would not help";
    EXPECT_NE(opened.error.find("neither an input event device nor a FIFO"), std::string::npos)
        << opened.error;
}

} // namespace
