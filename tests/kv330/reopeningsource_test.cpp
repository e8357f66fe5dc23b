// A device source over a fake device that the test plugs in and out: tried again at its
// interval (never faster) while it cannot be opened, opened again when it is back, its
// states at each opening handed over as a starting point, and nothing reported for the time
// it was away. Absences (no attempt, no status) are judged against a second source over a
// device that stays away, started alongside: by the time it has been tried again, the one
// under test would have been too.
#include "kv330/reopeningsource.h"
#include "tests/common/reportrecorder.h"
#include "tests/kv330/statusrecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using kv::LinkStatus;
using kv::Report;
using State = kv::LinkStatus::State;

constexpr std::chrono::milliseconds QuickRetry { 40 };

// The device the fake opener opens: plugged in or not, and what its reader reports.
struct FakeDevice
{
    std::mutex mutex;
    std::condition_variable changed;
    bool plugged = false;
    bool lasting = false; // the path is no such device at all
    Report atOpening; // what a reader reads first
    std::deque<Report> changes; // for the running reader to report
    std::vector<std::chrono::steady_clock::time_point> attemptTimes; // each call of the opener

    std::size_t attempts()
    {
        const std::lock_guard lock(mutex);
        return attemptTimes.size();
    }
    // Waits until the opener has been called `count` times (at most 10 s); true if it was.
    bool waitForAttempts(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10),
                                [&] { return attemptTimes.size() >= count; });
    }
    std::vector<std::chrono::steady_clock::time_point> attemptTimesSoFar()
    {
        const std::lock_guard lock(mutex);
        return attemptTimes;
    }

    void plugIn(Report states)
    {
        const std::lock_guard lock(mutex);
        plugged = true;
        atOpening = states;
        changed.notify_all();
    }
    void unplug()
    {
        const std::lock_guard lock(mutex);
        plugged = false;
        changed.notify_all();
    }
    void change(Report report)
    {
        const std::lock_guard lock(mutex);
        changes.push_back(report);
        changed.notify_all();
    }
};

// Reports the states at opening, then each change, until stopped or unplugged.
class FakeReader final : public kv::HardwareSource
{
public:
    FakeReader(FakeDevice &device, kv::ReportSink onReport, kv::EndSink onEnded)
        : m_device(device)
        , m_onReport(std::move(onReport))
        , m_onEnded(std::move(onEnded))
        , m_thread([this] { run(); })
    {
    }
    ~FakeReader() override { stop(); }
    void stop() override
    {
        {
            const std::lock_guard lock(m_device.mutex);
            m_stopping = true;
        }
        m_device.changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run()
    {
        std::unique_lock lock(m_device.mutex);
        const Report first = m_device.atOpening;
        lock.unlock();
        m_onReport(first, {});
        lock.lock();
        for (;;) {
            m_device.changed.wait(lock, [this] {
                return m_stopping || !m_device.plugged || !m_device.changes.empty();
            });
            if (m_stopping)
                return;
            if (!m_device.plugged) {
                lock.unlock();
                m_onEnded("No such device");
                return;
            }
            const Report next = m_device.changes.front();
            m_device.changes.pop_front();
            lock.unlock();
            m_onReport(next, {});
            lock.lock();
        }
    }

    FakeDevice &m_device;
    kv::ReportSink m_onReport;
    kv::EndSink m_onEnded;
    bool m_stopping = false; // guarded by the device's mutex
    std::thread m_thread;
};

class ReopeningSourceTest : public ::testing::Test
{
protected:
    std::unique_ptr<kv::ReopeningSource> makeSource()
    {
        return makeSourceOver(device, starting.reportSink(), reports.reportSink(),
                              reports.logSink(), statuses.sink());
    }
    // A source over `witness`, which is never plugged in: it is tried at the same interval.
    std::unique_ptr<kv::ReopeningSource> startWitness()
    {
        auto source = makeSourceOver(witness, {}, {}, {}, {});
        EXPECT_FALSE(source->start());
        return source;
    }

    FakeDevice device;
    FakeDevice witness;
    kv::test::ReportRecorder starting; // the states at each opening
    kv::test::ReportRecorder reports; // the changes, and the log
    kv::test::StatusRecorder statuses;

private:
    static std::unique_ptr<kv::ReopeningSource>
    makeSourceOver(FakeDevice &over, kv::ReportSink onStartingState, kv::ReportSink onReport,
                   kv::LogSink onLog, kv::StatusSink onStatus)
    {
        return std::make_unique<kv::ReopeningSource>(
            LinkStatus::Source::InputDevice, "/dev/input/fake",
            [&over](kv::ReportSink readerReport, kv::EndSink readerEnded) {
                kv::OpenAttempt attempt;
                const std::lock_guard lock(over.mutex);
                over.attemptTimes.push_back(std::chrono::steady_clock::now());
                over.changed.notify_all();
                if (over.lasting) {
                    attempt.error = "/dev/input/fake is not an input event device";
                    attempt.lasting = true;
                } else if (!over.plugged) {
                    attempt.error = "cannot open /dev/input/fake: No such file or directory";
                } else {
                    attempt.source = std::make_unique<FakeReader>(over, std::move(readerReport),
                                                                  std::move(readerEnded));
                    attempt.description = "inputs from input device /dev/input/fake";
                    attempt.detail = "input 1 = code 59";
                }
                return attempt;
            },
            std::move(onStartingState), std::move(onReport), std::move(onLog), std::move(onStatus),
            QuickRetry);
    }
};

TEST_F(ReopeningSourceTest, ReopenedDeviceStartsFromItsStatesAndNothingIsMadeUpForTheGap)
{
    device.plugIn({ 1, 0 }); // input 1 held at opening
    auto source = makeSource();
    ASSERT_TRUE(source->start());
    EXPECT_EQ(starting.waitForReports(1), (std::vector<Report> { { 1, 0 } }));
    EXPECT_EQ(statuses.states(), (std::vector<State> { State::Starting, State::Open }));
    EXPECT_EQ(statuses.latest().detail, "input 1 = code 59");
    EXPECT_EQ(statuses.latest().inputKnown, (std::array<bool, 2> { true, true }));
    device.change({ 1, 1 });
    EXPECT_EQ(reports.waitForReports(1), (std::vector<Report> { { 1, 1 } }));

    // Unplugged with both held: away, both unknown, and no release reported.
    device.unplug();
    ASSERT_TRUE(statuses.waitForState(State::Away));
    EXPECT_EQ(statuses.latest().detail, "No such device");
    EXPECT_EQ(statuses.latest().inputKnown, (std::array<bool, 2> { false, false }));
    EXPECT_TRUE(
        reports.waitForLog(kv::LogLevel::Warning, "input device /dev/input/fake went away"));
    // Tried again twice while it is unplugged, and away it stays.
    ASSERT_TRUE(device.waitForAttempts(device.attempts() + 2));
    EXPECT_EQ(statuses.latest().state, State::Away);

    // Back with only input 2 held: that is where the inputs start from.
    device.plugIn({ 0, 1 });
    ASSERT_TRUE(statuses.waitForState(State::Open));
    EXPECT_EQ(starting.waitForReports(2), (std::vector<Report> { { 1, 0 }, { 0, 1 } }));
    EXPECT_TRUE(reports.waitForLog(kv::LogLevel::Info, "input device /dev/input/fake is back"));
    device.change({ 0, 0 });
    EXPECT_EQ(reports.waitForReports(2), (std::vector<Report> { { 1, 1 }, { 0, 0 } }));
    source->stop();
    EXPECT_EQ(reports.reports(), (std::vector<Report> { { 1, 1 }, { 0, 0 } }));
    EXPECT_EQ(statuses.states(),
              (std::vector<State> { State::Starting, State::Open, State::Away, State::Open }));
}

TEST_F(ReopeningSourceTest, DeviceThatIsNotThereIsTriedAtItsIntervalAndSaidOnce)
{
    auto source = makeSource();
    EXPECT_FALSE(source->start());
    EXPECT_EQ(statuses.latest().state, State::Away);
    EXPECT_EQ(statuses.latest().detail, "cannot open /dev/input/fake: No such file or directory");
    EXPECT_EQ(statuses.latest().inputKnown, (std::array<bool, 2> { false, false }));
    // It keeps trying, never spinning: a whole interval between attempts. The fourth begins
    // only after the third has said what it had to.
    ASSERT_TRUE(device.waitForAttempts(4)) << "it keeps trying";
    const auto times = device.attemptTimesSoFar();
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], QuickRetry) << "attempt " << i + 1;
    const std::vector<std::string> warnings = reports.warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "cannot open /dev/input/fake: No such file or directory; trying again "
              "every second");

    device.plugIn({ 0, 0 });
    ASSERT_TRUE(statuses.waitForState(State::Open));
    EXPECT_EQ(starting.waitForReports(1), (std::vector<Report> { { 0, 0 } }));
    EXPECT_TRUE(reports.waitForLog(kv::LogLevel::Info, "inputs from input device"));
}

TEST_F(ReopeningSourceTest, DeviceOfTheWrongKindIsNotTriedAgain)
{
    device.lasting = true;
    auto source = makeSource();
    EXPECT_FALSE(source->start());
    const auto witnessSource = startWitness();
    ASSERT_TRUE(witness.waitForAttempts(3));
    EXPECT_EQ(device.attempts(), 1u);
    EXPECT_EQ(statuses.states(), (std::vector<State> { State::Starting, State::Failed }));
    EXPECT_EQ(statuses.latest().detail, "/dev/input/fake is not an input event device");
    EXPECT_TRUE(reports.waitForLog(kv::LogLevel::Error, "not tried again"));
    source->stop();
    source->stop();
}

TEST_F(ReopeningSourceTest, StopsWhetherOpenOrAway)
{
    device.plugIn({ 0, 0 });
    auto open = makeSource();
    ASSERT_TRUE(open->start());
    open->stop();
    open->stop();
    device.unplug();
    const auto witnessSource = startWitness();
    ASSERT_TRUE(witness.waitForAttempts(3));
    EXPECT_EQ(statuses.states(), (std::vector<State> { State::Starting, State::Open }))
        << "a stopped source says nothing more";

    auto away = makeSource();
    EXPECT_FALSE(away->start());
    away->stop();
    const std::size_t attempts = device.attempts();
    ASSERT_TRUE(witness.waitForAttempts(witness.attempts() + 2));
    EXPECT_EQ(device.attempts(), attempts) << "a stopped source tries no more";
}

} // namespace
