// The serial port reader over a fake of the modem status lines: ordered reports from
// scripted changes, inversion, failures, and stopping while it waits.
#include "core/wallclock.h"
#include "kv330/serialreader.h"
#include "tests/common/realtimestamps.h"
#include "tests/common/reportrecorder.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using kv::ModemLines;
using kv::ModemStatusSource;
using kv::Report;

// Lines the test changes one step at a time: each step wakes one waitForChange(), after
// which readLines() returns that step's lines.
class FakeModemLines final : public ModemStatusSource
{
public:
    // One scripted change. The queue holds these, and each waitForChange() takes exactly one from
    // its front.
    struct Step
    {
        std::optional<ModemLines> lines; // empty: the wait fails
        timespec changedAt {}; // when the wait returns
    };
    // State shared by the test thread and the reader's thread, all of it guarded by mutex. The one
    // condition variable wakes both ways: a queued step or cancel() wakes the fake's wait, and
    // entering the wait wakes waitUntilIdle().
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Step> steps;
        ModemLines current;
        bool readFails = false;
        bool cancelled = false;
        int waiting = 0; // threads inside waitForChange()
        int policy = -1; // the scheduling policy and priority of the thread that waited
        int priority = -1;
    };

    // The state is held by shared pointer so the test can still script and inspect it after the
    // reader has taken ownership of the fake.
    explicit FakeModemLines(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared))
    {
    }

    // Records the calling thread's scheduling policy and priority, counts itself as waiting, then
    // blocks until cancelled or a step is queued. A cancel is honoured even with steps still
    // queued. A step without lines returns Failed and leaves current as it was; otherwise the
    // step's lines become what readLines() returns and its time goes out through changedAt.
    Wait waitForChange(timespec &changedAt) override
    {
        std::unique_lock lock(m_shared->mutex);
        sched_param parameters {};
        pthread_getschedparam(pthread_self(), &m_shared->policy, &parameters);
        m_shared->priority = parameters.sched_priority;
        ++m_shared->waiting;
        // Without this notify, waitUntilIdle() would not see waiting rise until some other event
        // woke it.
        m_shared->changed.notify_all();
        m_shared->changed.wait(lock,
                               [this] { return m_shared->cancelled || !m_shared->steps.empty(); });
        --m_shared->waiting;
        if (m_shared->cancelled)
            return Wait::Cancelled;
        // Copied, not referenced, because pop_front() on the next line invalidates the front
        // element.
        const Step step = m_shared->steps.front();
        m_shared->steps.pop_front();
        if (!step.lines)
            return Wait::Failed;
        m_shared->current = *step.lines;
        changedAt = step.changedAt;
        return Wait::Changed;
    }
    // Returns the lines of the last step consumed, or whatever the test set in current before
    // start. While readFails is set it fails whatever current holds.
    std::optional<ModemLines> readLines() override
    {
        const std::lock_guard lock(m_shared->mutex);
        if (m_shared->readFails)
            return std::nullopt;
        return m_shared->current;
    }
    void cancel() override
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->cancelled = true;
        m_shared->changed.notify_all();
    }
    // Fixed text; the reopen-callback test expects it appended to the failure reason.
    std::string lastError() const override { return "Input/output error"; }

private:
    std::shared_ptr<Shared> m_shared;
};

class SerialReaderTest : public ::testing::Test
{
protected:
    // Each call wraps a new fake around the same shared state, so a second reader in one test sees
    // the lines and flags left by the first. The device path appears in the expected error logs.
    std::unique_ptr<kv::SerialReader> makeReader(bool invertCts = false, bool invertDsr = false)
    {
        return std::make_unique<kv::SerialReader>(std::make_unique<FakeModemLines>(shared),
                                                  "/dev/ttyFAKE", invertCts, invertDsr,
                                                  recorder.reportSink(), recorder.logSink());
    }
    // Queues a change and wakes the fake's wait. A default changedAt is all zero, which is fine
    // where a test does not check stamps.
    void step(std::optional<ModemLines> lines, timespec changedAt = {})
    {
        const std::lock_guard lock(shared->mutex);
        shared->steps.push_back({ lines, changedAt });
        shared->changed.notify_all();
    }
    // True once the reader sits in waitForChange() with nothing left to consume.
    bool waitUntilIdle()
    {
        // wait_for returns false after 10 s, so a reader that never reaches its wait fails the
        // assertion instead of hanging the test.
        std::unique_lock lock(shared->mutex);
        return shared->changed.wait_for(lock, std::chrono::seconds(10), [this] {
            return shared->waiting > 0 && shared->steps.empty();
        });
    }

    std::shared_ptr<FakeModemLines::Shared> shared = std::make_shared<FakeModemLines::Shared>();
    kv::test::ReportRecorder recorder; // outlives the reader below
};

// Five line states go in (start plus four steps) and four reports are expected, because the second
// {true, true} repeats the first.
TEST_F(SerialReaderTest, ReportsTheStartStateThenEveryChangeInOrder)
{
    shared->current = { true, false }; // input 1 held at start
    auto reader = makeReader();
    ASSERT_FALSE(reader->start());
    // A takeover, with a wake-up that changes nothing (a line toggled twice) in between.
    step(ModemLines { true, true });
    step(ModemLines { true, true });
    step(ModemLines { false, true });
    step(ModemLines { false, false });
    const std::vector<Report> expected { { 1, 0 }, { 1, 1 }, { 0, 1 }, { 0, 0 } };
    EXPECT_EQ(recorder.waitForReports(expected.size()), expected);
    // The reader is stopped only once it has consumed every step, so the final comparison would
    // catch any extra report from the duplicate.
    ASSERT_TRUE(waitUntilIdle());
    reader->stop();
    EXPECT_EQ(recorder.reports(), expected) << "the repeated state gives no report";
}

TEST_F(SerialReaderTest, ReportsAreStampedWhenTheWaitReturnedNotWhenTheLinesWereRead)
{
    const timespec beforeStart = kv::systemRealTime();
    auto reader = makeReader();
    ASSERT_FALSE(reader->start());
    ASSERT_EQ(recorder.waitForReports(1).size(), 1u);
    const timespec afterStart = kv::systemRealTime();
    // Stamps are given as seconds and nanoseconds; the reader must pass on these exactly, not the
    // time it read the lines.
    step(ModemLines { true, false }, { 1'700'000'000, 250'000'000 });
    step(ModemLines { true, false }, { 1'700'000'000, 260'000'000 }); // no change: no report
    // 1'700'000'001 s plus 999'999'999 ns gives 1'700'000'001'999'999'999 ns, which checks that
    // nanoseconds are neither rounded nor carried into seconds.
    step(ModemLines { true, true }, { 1'700'000'001, 999'999'999 });
    const std::vector<Report> expected { { 0, 0 }, { 1, 0 }, { 1, 1 } };
    EXPECT_EQ(recorder.waitForReports(expected.size()), expected);
    ASSERT_TRUE(waitUntilIdle());
    reader->stop();
    const std::vector<std::int64_t> stamps = kv::test::nanosecondsOf(recorder.stamps());
    ASSERT_EQ(stamps.size(), expected.size());
    // The start state has no wait: it is stamped when the lines were read.
    EXPECT_GE(stamps[0], kv::test::nanosecondsOf(beforeStart));
    EXPECT_LE(stamps[0], kv::test::nanosecondsOf(afterStart));
    EXPECT_EQ(stamps[1], 1'700'000'000'250'000'000);
    EXPECT_EQ(stamps[2], 1'700'000'001'999'999'999);
}

TEST_F(SerialReaderTest, SaysAtWhichPriorityItsThreadWaits)
{
    auto reader = makeReader();
    ASSERT_FALSE(reader->start());
    // Idle means the fake has run inside the reader's thread, so policy and priority now describe
    // that thread.
    ASSERT_TRUE(waitUntilIdle());
    int policy = -1;
    int priority = -1;
    {
        const std::lock_guard lock(shared->mutex);
        policy = shared->policy;
        priority = shared->priority;
    }
    reader->stop();
    // Real-time where this system allows it, else normal; the log says which it got.
    if (policy == SCHED_FIFO) {
        EXPECT_GE(priority, 1);
        EXPECT_LE(priority, kv::SerialReader::RealtimePriority);
        EXPECT_TRUE(recorder.waitForLog(
            kv::LogLevel::Info, "reading at real-time priority " + std::to_string(priority)));
    } else {
        EXPECT_EQ(policy, SCHED_OTHER);
        EXPECT_TRUE(recorder.waitForLog(kv::LogLevel::Info, "reading at normal priority"));
    }
    // Only log levels below Warning are accepted, so falling back to normal priority must never be
    // logged as a warning or error.
    for (const auto &[level, message] : recorder.logs())
        EXPECT_LT(level, kv::LogLevel::Warning) << "not being allowed is no trouble: " << message;
}

// Reader options, a set of modem lines, and the report those lines must give under those options.
struct InvertCase
{
    bool invertCts;
    bool invertDsr;
    ModemLines lines;
    Report expected;
};

class SerialInversionTest : public SerialReaderTest,
                            public ::testing::WithParamInterface<InvertCase>
{ };

TEST_P(SerialInversionTest, InvertedLineIsPressedWhileNotAsserted)
{
    const InvertCase &c = GetParam();
    // The static mapping is checked first, without a thread.
    EXPECT_EQ(kv::SerialReader::reportOf(c.lines, c.invertCts, c.invertDsr), c.expected);
    // And the same through a running reader's change report.
    shared->current = { !c.lines.cts, !c.lines.dsr };
    auto reader = makeReader(c.invertCts, c.invertDsr);
    ASSERT_FALSE(reader->start());
    step(c.lines);
    // Report 0 is the start state; report 1 is the change under test.
    const std::vector<Report> reports = recorder.waitForReports(2);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], c.expected);
}

// With invertCts set, {true, true} gives {0, 1}: the asserted CTS counts as released, while the
// uninverted DSR counts as pressed.
INSTANTIATE_TEST_SUITE_P(Lines, SerialInversionTest,
                         ::testing::Values(InvertCase { false, false, { true, false }, { 1, 0 } },
                                           InvertCase { false, false, { false, true }, { 0, 1 } },
                                           InvertCase { true, false, { true, true }, { 0, 1 } },
                                           InvertCase { true, false, { false, false }, { 1, 0 } },
                                           InvertCase { false, true, { true, true }, { 1, 0 } },
                                           InvertCase { true, true, { false, false }, { 1, 1 } },
                                           InvertCase { true, true, { true, true }, { 0, 0 } }));

TEST_F(SerialReaderTest, StopsWhileWaitingAndCanStopTwice)
{
    auto reader = makeReader();
    ASSERT_FALSE(reader->start());
    ASSERT_TRUE(waitUntilIdle()) << "reader never waited";
    reader->stop();
    {
        const std::lock_guard lock(shared->mutex);
        // Both are checked after stop() returns, so the reader thread had already left
        // waitForChange() through the cancel.
        EXPECT_TRUE(shared->cancelled);
        EXPECT_EQ(shared->waiting, 0);
    }
    // A second stop() on an already stopped reader must return without effect on the reports.
    reader->stop();
    EXPECT_EQ(recorder.reports(), (std::vector<Report> { { 0, 0 } }));
}

TEST_F(SerialReaderTest, FailedWaitEndsTheReaderWithAnError)
{
    auto reader = makeReader();
    ASSERT_FALSE(reader->start());
    step(ModemLines { false, true });
    // An empty step makes waitForChange() return Failed.
    step(std::nullopt);
    step(ModemLines { true, true }); // never read: the reader has stopped
    EXPECT_TRUE(
        recorder.waitForLog(kv::LogLevel::Error, "/dev/ttyFAKE: waiting for a change failed"));
    reader->stop();
    // Only the start state and the change before the failure are reported.
    EXPECT_EQ(recorder.reports(), (std::vector<Report> { { 0, 0 }, { 0, 1 } }));
}

TEST_F(SerialReaderTest, FailureIsToldToTheOneWhoReopensThePortAndNotLogged)
{
    std::mutex mutex;
    std::vector<std::string> endings;
    // The last argument receives the reason the reader ended. It runs on the reader's thread,
    // hence the local mutex around endings.
    kv::SerialReader reader(std::make_unique<FakeModemLines>(shared), "/dev/ttyFAKE", false, false,
                            recorder.reportSink(), recorder.logSink(),
                            [&](const std::string &reason) {
                                const std::lock_guard lock(mutex);
                                endings.push_back(reason);
                            });
    shared->current = { true, true }; // both held when it goes
    ASSERT_FALSE(reader.start());
    step(std::nullopt); // unplugged
    // Waits for the thread's priority log line, which shows the reader thread has started.
    EXPECT_TRUE(recorder.waitForLog(kv::LogLevel::Info, "priority"));
    // Polls up to 1000 times at 10 ms, about 10 s, for the ending callback.
    for (int i = 0; i < 1000; ++i) {
        {
            const std::lock_guard lock(mutex);
            if (!endings.empty())
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reader.stop();
    const std::lock_guard lock(mutex);
    EXPECT_EQ(endings,
              (std::vector<std::string> { "waiting for a change failed: Input/output error" }));
    EXPECT_TRUE(recorder.warnings().empty());
    // The only report is the start state {1, 1}: ending does not report the inputs as released.
    EXPECT_EQ(recorder.reports(), (std::vector<Report> { { 1, 1 } })) << "no release made up";
}

TEST_F(SerialReaderTest, UnreadableLinesFailTheStartOrEndTheReader)
{
    // The start-up read fails, so start() returns the error, no thread runs and no report is made.
    shared->readFails = true;
    auto first = makeReader();
    const std::optional<std::string> error = first->start();
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("cannot read the modem lines"), std::string::npos);
    EXPECT_TRUE(recorder.reports().empty());

    shared->readFails = false;
    // A new reader over the same shared state, now readable.
    auto second = makeReader();
    ASSERT_FALSE(second->start());
    ASSERT_TRUE(waitUntilIdle());
    {
        const std::lock_guard lock(shared->mutex);
        // Set under the lock because the waiting reader thread reads it.
        shared->readFails = true;
    }
    // This wakes the wait, but the read that follows fails. The reader must log "inputs stopped"
    // and report nothing beyond the start state.
    step(ModemLines { true, false });
    EXPECT_TRUE(recorder.waitForLog(kv::LogLevel::Error, "inputs stopped"));
    second->stop();
    EXPECT_EQ(recorder.reports(), (std::vector<Report> { { 0, 0 } }));
}

} // namespace
