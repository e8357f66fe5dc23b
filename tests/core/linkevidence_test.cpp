// The link's evidence: chatter read from the controller's changes alone, and the library's
// messages, each told to every listener in the order they were added.
#include "core/linkevidence.h"
#include "core/timingcore.h"
#include "tests/common/casename.h"
#include "tests/common/settableclock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kv;
using kv::test::readingAt;

namespace {

// Notes each call as "<name> chatter <input> <changes> <clock time>" or
// "<name> message <level> <text>" in a list shared by the listeners.
class NotingListener final : public LinkEvidenceListener
{
public:
    // Only a reference to the list is kept; m_notes is declared before both listeners in the
    // fixture, so it is built before them and destroyed after them.
    NotingListener(std::string name, std::vector<std::string> &notes)
        : m_name(std::move(name))
        , m_notes(notes)
    {
    }
    void inputChatters(const ChatterWarning &warning, const RecordedEvent &event) override
    {
        // std::to_string prints a double with six decimals, so 5.2 seconds is noted as 5.200000.
        m_notes.push_back(m_name + " chatter " + std::to_string(warning.input) + ' '
                          + std::to_string(warning.changes) + ' '
                          + std::to_string(event.clockTime));
    }
    void libraryMessage(int level, const std::string &text) override
    {
        m_notes.push_back(m_name + " message " + std::to_string(level) + ' ' + text);
    }

private:
    std::string m_name;
    std::vector<std::string> &m_notes;
};

class LinkEvidenceTest : public ::testing::Test
{
protected:
    LinkEvidenceTest()
    {
        // Listeners are added journal first, so for each piece of evidence the journal's note
        // comes before the window's.
        m_evidence.addListener(m_journal);
        m_evidence.addListener(m_window);
        TimingOutputs outputs;
        outputs.observer = &m_evidence;
        m_core.setOutputs(outputs);
    }
    // The body runs before any member is destroyed, and m_evidence is destroyed before m_core, so
    // the core drops its pointer while the evidence still exists.
    ~LinkEvidenceTest() override { m_core.setOutputs({}); }

    kv::test::SettableClock m_clock;
    TimingCore m_core { m_clock };
    LinkEvidence m_evidence;
    std::vector<std::string> m_notes;
    NotingListener m_journal { "journal", m_notes };
    NotingListener m_window { "window", m_notes };
};

// keyboard picks simulated keys timed by the settable clock instead of controller readings;
// changes counts alternating edges of input 1 that come stepMs apart; warned says whether a
// chatter note is expected.
struct ChatterCase
{
    const char *name;
    bool keyboard;
    int changes;
    int stepMs;
    bool warned;
};

class LinkEvidenceChatterTest : public LinkEvidenceTest,
                                public ::testing::WithParamInterface<ChatterCase>
{ };

TEST_P(LinkEvidenceChatterTest, ControllerChatterIsToldOnceToEveryListener)
{
    const ChatterCase &c = GetParam();
    // Ten hours in milliseconds, so the changes fall from 10:00:00 on.
    const int start = 10 * 3'600'000;
    for (int i = 0; i < c.changes; ++i) {
        const int at = start + i * c.stepMs;
        const bool down = i % 2 == 0;
        if (c.keyboard) {
            // Simulated keys take their time from the clock, so it is set first.
            m_clock.setMilliseconds(at);
            down ? m_core.SimulateKeyDown(65) : m_core.SimulateKeyUp(65);
        } else {
            m_core.TrackInputEdges(down, false, readingAt(at));
        }
    }
    if (!c.warned) {
        EXPECT_EQ(m_notes, std::vector<std::string> {});
        return;
    }
    // Warned at the 21st change, the first that makes more than 20 within a second.
    const std::string at = std::to_string((start + 20 * c.stepMs) / 1000.0);
    // The 40-change case stays over the limit after its 21st change, yet each listener gets only
    // one note.
    EXPECT_EQ(
        m_notes,
        (std::vector<std::string> { "journal chatter 1 21 " + at, "window chatter 1 21 " + at }));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LinkEvidenceChatterTest,
    ::testing::Values(ChatterCase { "Controller20ChangesIn1s", false, 20, 50, false },
                      ChatterCase { "Controller21ChangesIn1s", false, 21, 50, true },
                      ChatterCase { "Controller21ChangesOver1050ms", false, 21, 52, false },
                      ChatterCase { "Controller40ChangesIn400ms", false, 40, 10, true },
                      // A held key's auto-repeat is a person, not a contact.
                      ChatterCase { "Keyboard40ChangesIn400ms", true, 40, 10, false }),
    kv::test::CaseName());

TEST_F(LinkEvidenceTest, BothInputsChatteringAreToldApart)
{
    for (int i = 0; i < 21; ++i)
        m_core.TrackInputEdges(i % 2 == 0, false, readingAt(5000 + i * 10));
    // The first loop leaves input 1 pressed, so this loop's first report also releases it, a 22nd
    // change, and still no second note for input 1 follows.
    for (int i = 0; i < 21; ++i)
        m_core.TrackInputEdges(false, i % 2 == 0, readingAt(5300 + i * 10));
    EXPECT_EQ(m_notes,
              (std::vector<std::string> {
                  "journal chatter 1 21 5.200000", "window chatter 1 21 5.200000",
                  "journal chatter 2 21 5.500000", "window chatter 2 21 5.500000" }));
}

TEST_F(LinkEvidenceTest, LibraryMessagesReachEveryListenerInOrder)
{
    // Messages go to the evidence directly, not through the core.
    m_evidence.libraryMessage(1, "listening on /run/user/1000/kv330.sock");
    m_evidence.libraryMessage(3, "cannot open /dev/ttyUSB0, retrying");
    EXPECT_EQ(
        m_notes,
        (std::vector<std::string> { "journal message 1 listening on /run/user/1000/kv330.sock",
                                    "window message 1 listening on /run/user/1000/kv330.sock",
                                    "journal message 3 cannot open /dev/ttyUSB0, retrying",
                                    "window message 3 cannot open /dev/ttyUSB0, retrying" }));
}

} // namespace
