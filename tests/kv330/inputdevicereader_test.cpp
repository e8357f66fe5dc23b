// The input device reader fed with input_event records through a pipe: presses and
// releases in order, what it ignores, records split across writes, dropped events, and
// how it ends.
#include "core/wallclock.h"
#include "kv330/inputdevicereader.h"
#include "tests/common/inputevents.h"
#include "tests/common/realtimestamps.h"
#include "tests/common/reportrecorder.h"

#include <gtest/gtest.h>

#include <linux/input.h>

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

using kv::KeyStates;
using kv::Report;
using kv::UniqueFd;
using kv::test::bytesOf;
using kv::test::deviceEvent;
using kv::test::keyEvent;
using kv::test::nanosecondsOf;
using kv::test::stampedAt;
using kv::test::synReport;

// Every Report pair is ordered { Key1, Key2 }, so { 1, 0 } means only KEY_F1 is held.
constexpr int Key1 = KEY_F1;
constexpr int Key2 = BTN_1;

class InputDeviceReaderTest : public ::testing::Test
{
protected:
    // The reader takes the read end of a fresh pipe, while the test keeps the write end so that
    // closing it gives the reader end of file.
    void SetUp() override
    {
        int fds[2] = { -1, -1 };
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        m_readEnd.reset(fds[0]);
        m_writeEnd.reset(fds[1]);
    }

    // Moves m_readEnd into the reader, so it can be called only once per case. A start error fails
    // the case but still returns the reader.
    std::unique_ptr<kv::InputDeviceReader> startReader(kv::InputDeviceReader::KeyStateQuery query
                                                       = {})
    {
        auto reader = std::make_unique<kv::InputDeviceReader>(
            std::move(m_readEnd), Key1, Key2, "box", std::move(query), recorder.reportSink(),
            recorder.logSink());
        const std::optional<std::string> error = reader->start();
        // gtest streams the message only on failure, so *error is dereferenced only when start()
        // returned an error.
        EXPECT_FALSE(error) << *error;
        return reader;
    }
    // A short write fails the case, but this ASSERT returns only from the helper and not from the
    // test body.
    void write(const std::string &bytes)
    {
        ASSERT_EQ(::write(m_writeEnd.get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Resetting the only write end is what makes the reader's next read see end of file.
    void closeWriter() { m_writeEnd.reset(); }

    kv::test::ReportRecorder recorder;
    UniqueFd m_readEnd;
    UniqueFd m_writeEnd;
};

// The same stream, cut into pieces of different sizes (records split across reads).
class InputStreamTest : public InputDeviceReaderTest,
                        public ::testing::WithParamInterface<std::size_t>
{ };

// Expected: the start state { 0, 0 }, then one report per real change. Here F1 down, BTN_1 down,
// and the two releases of one frame as two reports in event order.
TEST_P(InputStreamTest, ReportsEachChangeOfTheTwoKeysInOrder)
{
    const std::string stream = bytesOf({
        // Input 1 pressed.
        deviceEvent(EV_MSC, MSC_SCAN, 0x7003a),
        keyEvent(Key1, 1),
        synReport(),
        // Autorepeat, then another key: nothing.
        keyEvent(Key1, 2),
        synReport(),
        keyEvent(Key1, 2),
        synReport(),
        keyEvent(KEY_A, 1),
        synReport(),
        keyEvent(KEY_A, 0),
        synReport(),
        // Input 2 pressed; input 1 pressed again while pressed: nothing.
        keyEvent(Key2, 1),
        synReport(),
        keyEvent(Key1, 1),
        synReport(),
        // Another type with the same code: nothing.
        deviceEvent(EV_REL, Key1, 0),
        // Both released in one frame: two reports.
        keyEvent(Key1, 0),
        keyEvent(Key2, 0),
        synReport(),
        // An unknown value: nothing.
        keyEvent(Key2, 7),
        synReport(),
    });
    auto reader = startReader();
    const std::size_t piece = GetParam();
    // substr clamps the last piece, so the final write may be shorter than the piece size.
    for (std::size_t at = 0; at < stream.size(); at += piece)
        write(stream.substr(at, piece));
    closeWriter();
    // Waiting for the end-of-file warning guarantees every byte was processed before the reports
    // are compared.
    ASSERT_TRUE(recorder.waitForLog(kv::LogLevel::Warning, "input device box: end of file"));
    reader->stop();
    const std::vector<Report> expected { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 }, { 0, 0 } };
    EXPECT_EQ(recorder.reports(), expected);
}

// Sizes 1 and 5 cut every record into pieces. sizeof - 1 and sizeof + 7 make each cut fall at a
// different point inside a record. 4096 holds the whole 21-record stream in one write.
INSTANTIATE_TEST_SUITE_P(PieceSizes, InputStreamTest,
                         ::testing::Values(std::size_t { 1 }, std::size_t { 5 },
                                           sizeof(input_event) - 1, sizeof(input_event),
                                           sizeof(input_event) + 7, std::size_t { 4096 }));

TEST_F(InputDeviceReaderTest, ReportsCarryTheTimesOfTheirEventsNotOfTheirReading)
{
    const timespec beforeStart = kv::systemRealTime();
    auto reader = startReader();
    // afterStart is taken only after the start report exists, so that report's stamp must fall
    // between the two readings.
    ASSERT_EQ(recorder.waitForReports(1).size(), 1u);
    const timespec afterStart = kv::systemRealTime();
    // Frames as the kernel stamps them, all read at once long after they happened.
    write(bytesOf({
        stampedAt(keyEvent(Key1, 1), 1'700'000'000, 250'000),
        stampedAt(synReport(), 1'700'000'000, 250'000),
        stampedAt(keyEvent(Key2, 1), 1'700'000'000, 550'001),
        stampedAt(synReport(), 1'700'000'000, 550'001),
        stampedAt(keyEvent(Key1, 2), 1'700'000'000, 600'000), // autorepeat: no report
        stampedAt(synReport(), 1'700'000'000, 600'000),
        stampedAt(keyEvent(Key1, 0), 1'700'000'001, 999'999),
        stampedAt(keyEvent(Key2, 0), 1'700'000'001, 999'999),
        stampedAt(synReport(), 1'700'000'001, 999'999),
    }));
    const std::vector<Report> expected { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 }, { 0, 0 } };
    EXPECT_EQ(recorder.waitForReports(expected.size()), expected);
    reader->stop();
    const std::vector<std::int64_t> stamps = nanosecondsOf(recorder.stamps());
    ASSERT_EQ(stamps.size(), expected.size());
    // The start state has no event: it is stamped when the keys were read.
    EXPECT_GE(stamps[0], nanosecondsOf(beforeStart));
    EXPECT_LE(stamps[0], nanosecondsOf(afterStart));
    // Event timevals become nanoseconds: 1'700'000'000 s and 250'000 µs give
    // 1'700'000'000'250'000'000. Both releases share their frame's time, and the autorepeat frame
    // adds no stamp.
    EXPECT_EQ(std::vector<std::int64_t>(stamps.begin() + 1, stamps.end()),
              (std::vector<std::int64_t> { 1'700'000'000'250'000'000, 1'700'000'000'550'001'000,
                                           1'700'000'001'999'999'000, 1'700'000'001'999'999'000 }));
}

TEST_F(InputDeviceReaderTest, StartStateComesFromTheDeviceAndDefaultsToReleased)
{
    // The query's states become the first report ({ 0, 1 } here), and releasing BTN_1 then gives {
    // 0, 0 }.
    auto reader = startReader([] { return KeyStates { false, true }; });
    write(bytesOf({ keyEvent(Key2, 0), synReport() }));
    EXPECT_EQ(recorder.waitForReports(2), (std::vector<Report> { { 0, 1 }, { 0, 0 } }));
    reader->stop();

    kv::test::ReportRecorder unknown;
    int fds[2] = { -1, -1 };
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    UniqueFd writeEnd(fds[1]);
    // A query that returns no states makes the start report { 0, 0 } and logs this at Info level.
    kv::InputDeviceReader second(
        UniqueFd { fds[0] }, Key1, Key2, "pipe", [] { return std::optional<KeyStates>(); },
        unknown.reportSink(), unknown.logSink());
    ASSERT_FALSE(second.start());
    EXPECT_EQ(unknown.waitForReports(1), (std::vector<Report> { { 0, 0 } }));
    EXPECT_TRUE(unknown.waitForLog(kv::LogLevel::Info, "taking both as released"));
}

// Trace: BTN_1 down at 10 s 1 µs gives { 0, 1 }. SYN_DROPPED at 2 µs discards the 3 µs events up
// to the SYN_REPORT at 4 µs. The second query then yields { 1, 0 }, stamped 10'000'004'000. The
// release at 5 µs gives { 0, 0 }.
TEST_F(InputDeviceReaderTest, AfterDroppedEventsTheKeysAreReadAgain)
{
    std::atomic<int> queries { 0 };
    auto reader = startReader([&queries] {
        // Start: nothing held. After the drop: input 1 held, input 2 not.
        return queries++ == 0 ? KeyStates { false, false } : KeyStates { true, false };
    });
    write(bytesOf({
        stampedAt(keyEvent(Key2, 1), 10, 1), stampedAt(synReport(), 10, 1), // input 2 pressed
        // Skipped, and the keys read again instead; the change found is stamped with the
        // time of the frame that ends the gap.
        stampedAt(deviceEvent(EV_SYN, SYN_DROPPED, 0), 10, 2), stampedAt(keyEvent(Key2, 1), 10, 3),
        stampedAt(keyEvent(Key1, 0), 10, 3), stampedAt(synReport(), 10, 4),
        stampedAt(keyEvent(Key1, 0), 10, 5), stampedAt(synReport(), 10, 5), // input 1 released
    }));
    const std::vector<Report> expected { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 0, 0 } };
    EXPECT_EQ(recorder.waitForReports(expected.size()), expected);
    EXPECT_TRUE(recorder.waitForLog(kv::LogLevel::Warning, "dropped events"));
    reader->stop();
    // Two queries: one for the start state and one after the drop, never one per skipped event.
    EXPECT_EQ(queries.load(), 2);
    const std::vector<std::int64_t> stamps = nanosecondsOf(recorder.stamps());
    ASSERT_EQ(stamps.size(), expected.size());
    EXPECT_EQ(std::vector<std::int64_t>(stamps.begin() + 1, stamps.end()),
              (std::vector<std::int64_t> { 10'000'001'000, 10'000'004'000, 10'000'005'000 }));
}

TEST_F(InputDeviceReaderTest, StopsWhileWaitingWithTheWriterStillOpen)
{
    auto reader = startReader();
    EXPECT_EQ(recorder.waitForReports(1).size(), 1u);
    // A second stop() must be harmless.
    reader->stop();
    reader->stop();
    // Written after the stop: nobody reads it.
    write(bytesOf({ keyEvent(Key1, 1), synReport() }));
    // Only the start report; the bytes written after the stop were never read.
    EXPECT_EQ(recorder.reports(), (std::vector<Report> { { 0, 0 } }));
    // Stopping while blocked in a read is not treated as end of file or failure, so nothing at
    // Warning or above is logged.
    for (const auto &[level, message] : recorder.logs())
        EXPECT_LT(level, kv::LogLevel::Warning) << message;
}

TEST_F(InputDeviceReaderTest, UnfinishedRecordAtEndOfFileIsNamed)
{
    auto reader = startReader();
    const std::string bytes = bytesOf({ keyEvent(Key1, 1) });
    // One whole record plus the first 10 bytes of a copy. The whole record's press is reported
    // even though no SYN_REPORT follows it.
    write(bytes + bytes.substr(0, 10));
    closeWriter();
    EXPECT_TRUE(
        recorder.waitForLog(kv::LogLevel::Warning, "10 bytes of an unfinished event ignored"));
    reader->stop();
    EXPECT_EQ(recorder.reports(), (std::vector<Report> { { 0, 0 }, { 1, 0 } }));
}

// open(O_DIRECTORY) makes read() fail with EISDIR. start() still succeeds, because the failure
// happens later, once reading begins.
TEST(InputDeviceReaderErrorTest, ReadErrorEndsTheReaderWithAnError)
{
    // A directory polls readable and fails every read, like an unplugged device.
    UniqueFd directory(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(directory);
    kv::test::ReportRecorder recorder;
    kv::InputDeviceReader reader(std::move(directory), Key1, Key2, "gone", {},
                                 recorder.reportSink(), recorder.logSink());
    ASSERT_FALSE(reader.start());
    EXPECT_TRUE(
        recorder.waitForLog(kv::LogLevel::Error, "input device gone: read failed: Is a directory"));
    reader.stop();
    // A failed read adds no release report: the last known state { 0, 0 } stands.
    EXPECT_EQ(recorder.reports(), (std::vector<Report> { { 0, 0 } }));
}

TEST(InputDeviceReaderErrorTest, DeviceGoneIsToldToTheOneWhoReopensItAndNotLogged)
{
    UniqueFd directory(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(directory);
    kv::test::ReportRecorder recorder;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> endings;
    // With an ending callback, the reason goes to the callback without the "input device gone:"
    // prefix that the logged form carries.
    kv::InputDeviceReader reader(std::move(directory), Key1, Key2, "gone", {},
                                 recorder.reportSink(), recorder.logSink(),
                                 [&](const std::string &reason) {
                                     const std::lock_guard lock(mutex);
                                     endings.push_back(reason);
                                     changed.notify_all();
                                 });
    ASSERT_FALSE(reader.start());
    {
        std::unique_lock lock(mutex);
        // wait_for with a predicate returns false only if no ending arrived within 10 s, and it
        // rechecks after spurious wakeups.
        ASSERT_TRUE(
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return !endings.empty(); }));
    }
    reader.stop();
    EXPECT_EQ(endings, (std::vector<std::string> { "read failed: Is a directory" }));
    // When an ending callback is given, the failure is not also logged as a warning.
    EXPECT_TRUE(recorder.warnings().empty()) << "the one told says what it does about it";
    EXPECT_EQ(recorder.reports(), (std::vector<Report> { { 0, 0 } })) << "no release made up";
}

} // namespace
