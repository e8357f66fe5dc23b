// The link status strip: lamps from the core's edges and the keys, unknown inputs, the
// chatter warning (told by the link's evidence, as in the program), the link's words and the
// journal note.
#include "core/linkevidence.h"
#include "core/timingcore.h"
#include "tests/common/linkstatuslabels.h"
#include "tests/common/settableclock.h"
#include "ui/measuring/elidinglabel.h"
#include "ui/measuring/inputlamp.h"
#include "ui/measuring/linkstatusstrip.h"
#include "ui/measuring/linkstatustext.h"
#include "ui/shared/windowstyle.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

using namespace kv;
using namespace kv::test;
using Lamp = InputLamp::State;

// Registers the lamp state with Qt's metatype system so that it can be held in a QVariant.
Q_DECLARE_METATYPE(kv::InputLamp::State)

namespace {

// The chatter warnings the link's evidence tells, beside the strip: what the journal gets.
struct ChatterRecorder final : public LinkEvidenceListener
{
    // One warning as it arrived, with the time of the event that set it off, so the tests can
    // check both what was warned and when.
    struct Told
    {
        ChatterWarning warning;
        // In seconds, taken from the event's clock time; the chatter test compares it with the
        // milliseconds of the 21st change divided by 1000.
        double clockTime;
    };
    // Every warning is appended in order of arrival, so the size of told is the number of warnings
    // the evidence gave.
    void inputChatters(const ChatterWarning &warning, const RecordedEvent &event) override
    {
        told.push_back({ warning, event.clockTime });
    }
    // Library messages are not part of what these tests check, so they are dropped here.
    void libraryMessage(int, const std::string &) override { }
    std::vector<Told> told;
};

} // namespace

// init builds a fresh core, strip, evidence and observers for every slot, so lamp states, chatter
// counts and shown notes never carry over from one test to the next.
class LinkStatusStripTest : public QObject
{
    Q_OBJECT

private slots:
    // The strip listens to the evidence, which is how it shows chatter warnings, and it also
    // observes the core to follow edges. The evidence observes the core as well. Both reach the
    // core through one TimingObservers, which is set as the core's observer.
    void init()
    {
        m_core = std::make_unique<TimingCore>(m_clock);
        m_strip = std::make_unique<LinkStatusStrip>(*m_core);
        m_chatters = std::make_unique<ChatterRecorder>();
        m_evidence = std::make_unique<LinkEvidence>();
        m_evidence->addListener(*m_chatters);
        m_evidence->addListener(*m_strip);
        m_observers = std::make_unique<TimingObservers>();
        m_observers->add(*m_strip);
        m_observers->add(*m_evidence);
        TimingOutputs outputs;
        outputs.observer = m_observers.get();
        // Without this the core has no observer, and neither the lamps nor the warnings would
        // change.
        m_core->setOutputs(outputs);
    }
    // The outputs are cleared first so that the core is not left pointing at observers that are
    // being destroyed; the rest goes in the reverse order of init.
    void cleanup()
    {
        m_core->setOutputs({});
        m_observers.reset();
        m_evidence.reset();
        m_chatters.reset();
        m_strip.reset();
        m_core.reset();
    }

    void lampsFollowTheControllersEdges()
    {
        // One controller report: the two input levels fed to the core and the lamp states expected
        // after it.
        struct Report
        {
            bool input1;
            bool input2;
            Lamp lamp1;
            Lamp lamp2;
        };
        // The lamps show the core's edge flags: a release shown only by the other input
        // being active stays pressed until a report with neither.
        const Report reports[] = {
            { true, false, Lamp::Pressed, Lamp::Released },
            { true, true, Lamp::Pressed, Lamp::Pressed },
            { true, false, Lamp::Pressed, Lamp::Released },
            { false, true, Lamp::Pressed, Lamp::Pressed },
            { false, false, Lamp::Released, Lamp::Released },
        };
        // Each report is stamped 500 ms after the one before, so the first is at 100500 ms.
        int at = 100'000;
        for (const Report &report : reports) {
            m_core->TrackInputEdges(report.input1, report.input2, readingAt(at += 500));
            // Both lamps are checked after every report, so a lamp that lags behind by one report
            // fails at once.
            QCOMPARE(m_strip->lamp(1)->state(), report.lamp1);
            QCOMPARE(m_strip->lamp(2)->state(), report.lamp2);
        }
    }

    void keysLightTheLampsWithoutTouchingTheControllersState()
    {
        // Key 66 lights lamp 2 alone and leaves lamp 1 as it was.
        m_core->SimulateKeyDown(66);
        QCOMPARE(m_strip->lamp(2)->state(), Lamp::Pressed);
        QCOMPARE(m_strip->lamp(1)->state(), Lamp::Released);
        // The controller reports input 1 pressed while key 66 is still down. After the key goes
        // up, lamp 2 shows released and lamp 1 keeps the controller's press.
        m_core->TrackInputEdges(true, false, readingAt(100'000));
        m_core->SimulateKeyUp(66);
        QCOMPARE(m_strip->lamp(2)->state(), Lamp::Released);
        QCOMPARE(m_strip->lamp(1)->state(), Lamp::Pressed);
        m_core->SimulateKeyUp(65);
        // The key's release says nothing about the pad, which the controller still holds.
        QCOMPARE(m_strip->lamp(1)->state(), Lamp::Pressed);
    }

    // The controller has pressed input 1, but an away link that knows neither input turns both
    // lamps Unknown over that press.
    void inputsAreUnknownWhileTheSourceIsAway()
    {
        m_core->TrackInputEdges(true, false, readingAt(100'000));
        LinkStatus away;
        away.source = LinkStatus::Source::Serial;
        away.place = "/dev/ttyUSB0";
        away.state = LinkStatus::State::Away;
        // Index 0 is input 1 and index 1 is input 2, as the held-input test's { input1Known, false
        // } shows.
        away.inputKnown = { false, false };
        m_strip->showLinkStatus(away);
        for (int input : { 1, 2 }) {
            QCOMPARE(m_strip->lamp(input)->state(), Lamp::Unknown);
            // The unknown state is told in the tooltip and the accessible description as well as
            // by the lamp itself.
            QVERIFY(m_strip->lamp(input)->toolTip().contains(QStringLiteral("unknown")));
            QVERIFY(
                m_strip->lamp(input)->accessibleDescription().contains(QStringLiteral("unknown")));
        }
        QCOMPARE(stateLabel(*m_strip)->text(),
                 QStringLiteral("State: device away: waiting for it to come back"));

        // Reopened: the states read then are where the lamps start from.
        LinkStatus open = away;
        open.state = LinkStatus::State::Open;
        open.inputKnown = { true, true };
        m_strip->showLinkStatus(open);
        // Starting states are given as input 1, then input 2. With false, true, lamp 1 is released
        // and lamp 2 pressed, whatever input 1 showed before the link went away.
        m_strip->applyStartingStates(false, true);
        QCOMPARE(m_strip->lamp(1)->state(), Lamp::Released);
        QCOMPARE(m_strip->lamp(2)->state(), Lamp::Pressed);
        QCOMPARE(stateLabel(*m_strip)->text(), QStringLiteral("State: device open"));
        QCOMPARE(sourceLabel(*m_strip)->text(), QStringLiteral("Source: serial /dev/ttyUSB0"));
    }

    // The controller holds input 2 (and input 1 in some cases) when the link can no longer
    // tell: the held lamps show "unknown", each is said once for the journal, and no
    // release is recorded; the next report's states are where the lamps start again.
    void heldInputsLostWithTheLinkAreUnknownAndSaidOnce_data()
    {
        // input1Held is input 1's level before the loss, state is the link state after it,
        // input1Known is whether input 1 stays known, detail is the link's reason, and said is the
        // text expected with the last signal.
        QTest::addColumn<bool>("input1Held");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("input1Known");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("said");
        // The enums travel as ints in the data columns and are cast back in the test.
        const auto socket = static_cast<int>(LinkStatus::Source::Socket);
        const auto serial = static_cast<int>(LinkStatus::Source::Serial);
        // Input 1 is released and still known, so only input 2 is lost and said.
        QTest::newRow("simulator client left holding input 2")
            << false << socket << static_cast<int>(LinkStatus::State::Listening) << true
            << QStringLiteral("the client that held input 2 left")
            << QStringLiteral("input 2 was held and its state is now unknown (listening, no "
                              "client connected (the client that held input 2 left)); no "
                              "release is recorded");
        // Both inputs are held and neither is known, so two signals are sent; the last is for
        // input 2 and carries this text.
        QTest::newRow("device away holding both")
            << true << serial << static_cast<int>(LinkStatus::State::Away) << false
            << QStringLiteral("No such device")
            << QStringLiteral("input 2 was held and its state is now unknown (device away: "
                              "waiting for it to come back (No such device)); no release is "
                              "recorded");
    }
    void heldInputsLostWithTheLinkAreUnknownAndSaidOnce()
    {
        QFETCH(bool, input1Held);
        QFETCH(int, source);
        QFETCH(int, state);
        QFETCH(bool, input1Known);
        QFETCH(QString, detail);
        QFETCH(QString, said);
        LinkStatus link;
        link.source = static_cast<LinkStatus::Source>(source);
        // Starts from a whole link with no detail: listening for a socket, open for serial.
        link.setState(link.source == LinkStatus::Source::Socket ? LinkStatus::State::Listening
                                                                : LinkStatus::State::Open,
                      {});
        m_strip->showLinkStatus(link);
        m_core->TrackInputEdges(input1Held, true, readingAt(100'000));
        QCOMPARE(m_strip->lamp(2)->state(), Lamp::Pressed);
        // Created after the press, so it counts only what the loss says.
        QSignalSpy saidOnce(m_strip.get(), &LinkStatusStrip::heldInputUnknown);

        link.state = static_cast<LinkStatus::State>(state);
        // Input 2 is always lost; input 1 follows the row.
        link.inputKnown = { input1Known, false };
        link.detail = detail.toStdString();
        m_strip->showLinkStatus(link);
        m_strip->showLinkStatus(link); // said again by the library: still once
        QCOMPARE(m_strip->lamp(2)->state(), Lamp::Unknown);
        // A known input 1 keeps the controller's level, which is Released in the first row; an
        // unknown one shows Unknown.
        QCOMPARE(m_strip->lamp(1)->state(),
                 input1Known ? (input1Held ? Lamp::Pressed : Lamp::Released) : Lamp::Unknown);
        // 2 when both held inputs were lost, otherwise 1 for input 2 alone; the repeated status
        // adds nothing.
        QCOMPARE(saidOnce.count(), input1Held && !input1Known ? 2 : 1);
        // The arguments are the input number, then the text; input 2 is the last one said.
        QCOMPARE(saidOnce.last().at(0).toInt(), 2);
        QCOMPARE(saidOnce.last().at(1).toString(), said);

        // The next report: starting states first, then the link is whole again.
        m_strip->applyStartingStates(false, false);
        link.setState(link.source == LinkStatus::Source::Socket ? LinkStatus::State::Listening
                                                                : LinkStatus::State::Open,
                      {});
        m_strip->showLinkStatus(link);
        QCOMPARE(m_strip->lamp(1)->state(), Lamp::Released);
        QCOMPARE(m_strip->lamp(2)->state(), Lamp::Released);
        // Coming back and the new starting states send no further signal.
        QCOMPARE(saidOnce.count(), input1Held && !input1Known ? 2 : 1);
    }

    void captionsFollowTheInputTypes()
    {
        // Captions, accessible names and tooltips all follow the types; the tooltip reads "Input N
        // Kind: state".
        m_strip->setInputTypes(InputKind::Touchpad, InputKind::StartingBlock);
        QCOMPARE(m_strip->lamp(1)->caption(), QStringLiteral("1 Touchpad"));
        QCOMPARE(m_strip->lamp(2)->caption(), QStringLiteral("2 Starting Block"));
        QCOMPARE(m_strip->lamp(2)->accessibleName(), QStringLiteral("Input 2 Starting Block"));
        m_strip->setInputTypes(InputKind::StartSystem, InputKind::PushButton);
        QCOMPARE(m_strip->lamp(1)->caption(), QStringLiteral("1 Start System"));
        // The tooltip keeps the lamp's current state while its kind changes.
        QCOMPARE(m_strip->lamp(2)->toolTip(), QStringLiteral("Input 2 Push Button: released"));
    }

    void chatterIsWarnedOnceForControllerInputOnly_data()
    {
        // keyboard feeds key 65 instead of controller input 1, changes is the number of
        // alternating changes, stepMs the gap between them, and warnedAt the wall time the warning
        // should show.
        QTest::addColumn<bool>("keyboard");
        QTest::addColumn<int>("changes");
        QTest::addColumn<int>("stepMs");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<QString>("warnedAt");
        // 20 changes never reach 21, so nothing is warned even though they fit in 950 ms.
        QTest::newRow("controller, 20 changes in 1 s") << false << 20 << 50 << false << "";
        // 21 changes at 50 ms span exactly 0 to 1000 ms, which still counts as 1 s; the 21st falls
        // at 10:00:01.
        QTest::newRow("controller, 21 changes in 1 s") << false << 21 << 50 << true << "10:00:01";
        // At 52 ms the 21 changes span 1040 ms, longer than 1 s, so there is no warning.
        QTest::newRow("controller, 21 changes over 1.05 s") << false << 21 << 52 << false << "";
        // The 21st change falls at 200 ms, which reads 10:00:00, and the 19 changes after it add
        // no second warning.
        QTest::newRow("controller, 40 changes in 0.4 s") << false << 40 << 10 << true << "10:00:00";
        // A held key's auto-repeat is a person, not a contact.
        QTest::newRow("keyboard, 40 changes in 0.4 s") << true << 40 << 10 << false << "";
    }
    void chatterIsWarnedOnceForControllerInputOnly()
    {
        QFETCH(bool, keyboard);
        QFETCH(int, changes);
        QFETCH(int, stepMs);
        QFETCH(bool, warned);
        QFETCH(QString, warnedAt);
        // Ten hours in milliseconds, so the clock reads 10:00:00 at the first change.
        const int start = 10 * 3'600'000;
        for (int i = 0; i < changes; ++i) {
            const int at = start + i * stepMs;
            // Alternates, starting with a press, so every step is one change.
            const bool down = i % 2 == 0;
            if (keyboard) {
                // Keys take their time from the clock rather than from a reading, so the clock is
                // set before each key.
                m_clock.setMilliseconds(at);
                down ? m_core->SimulateKeyDown(65) : m_core->SimulateKeyUp(65);
            } else {
                m_core->TrackInputEdges(down, false, readingAt(at));
            }
        }
        const auto &told = m_chatters->told;
        // At most one warning, however many changes follow.
        QCOMPARE(told.size(), warned ? 1u : 0u);
        QCOMPARE(chatterLabel(*m_strip)->isHidden(), !warned);
        if (!warned)
            return;
        QCOMPARE(told.at(0).warning.input, 1);
        // The count is the one that crossed the limit, 21, even in the row with 40 changes.
        QCOMPARE(told.at(0).warning.changes, 21);
        // The 21st change has index 20, so its time is start + 20 * stepMs, given in seconds.
        QCOMPARE(told.at(0).clockTime, (start + 20 * stepMs) / 1000.0);
        QCOMPARE(chatterLabel(*m_strip)->text(),
                 QStringLiteral("Warning: input 1 chatters: 21 changes in 1 s at %1 \u2014 check "
                                "the contact or cable")
                     .arg(warnedAt));
        // The warning goes once the input has been quiet for a while.
        QTimer *quiet = m_strip->chatterTimer();
        QVERIFY(quiet->isActive());
        QCOMPARE(quiet->interval(), LinkStatusStrip::ChatterShownMs);
        // Restarted with no delay so the hiding runs without waiting ChatterShownMs; QTRY_VERIFY
        // spins the event loop until it has run.
        quiet->start(0);
        QTRY_VERIFY(chatterLabel(*m_strip)->isHidden());
    }

    void bothInputsChatteringAreNamedTogether()
    {
        // 21 changes of input 1, 10 ms apart from 5000 ms, then 21 of input 2 from 5300 ms; the
        // label names both in one text, with input 2 after a semicolon.
        for (int i = 0; i < 21; ++i)
            m_core->TrackInputEdges(i % 2 == 0, false, readingAt(5000 + i * 10));
        for (int i = 0; i < 21; ++i)
            m_core->TrackInputEdges(false, i % 2 == 0, readingAt(5300 + i * 10));
        const QString text = chatterLabel(*m_strip)->text();
        QVERIFY2(text.contains(QStringLiteral("input 1 chatters")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("; input 2 chatters")), qPrintable(text));
    }

    void libraryMessagesAndJournalNotesAreShown()
    {
        QVERIFY(journalLabel(*m_strip)->isHidden());
        QVERIFY(messageLabel(*m_strip)->isHidden());
        // Level 3 is written as "error", and the label appears only once a message has come.
        m_strip->showLibraryMessage(3, QStringLiteral("cannot open /dev/ttyUSB0"));
        QCOMPARE(messageLabel(*m_strip)->text(),
                 QStringLiteral("Last message: error: cannot open /dev/ttyUSB0"));
        QVERIFY(!messageLabel(*m_strip)->isHidden());
        // The markup is kept as characters because the label shows plain text.
        m_strip->showLibraryMessage(1, QStringLiteral("<i>listening</i>"));
        QCOMPARE(messageLabel(*m_strip)->text(),
                 QStringLiteral("Last message: info: <i>listening</i>"));
        m_strip->showJournalStatus(QStringLiteral("The journal cannot be written"));
        QVERIFY(!journalLabel(*m_strip)->isHidden());
        QCOMPARE(journalLabel(*m_strip)->text(), QStringLiteral("The journal cannot be written"));
    }

    void everyPartIsNamedAndShowsPlainText()
    {
        // Every label needs an accessible name and plain text format, so device paths and library
        // text are never read as markup.
        for (QLabel *label : { sourceLabel(*m_strip), stateLabel(*m_strip), messageLabel(*m_strip),
                               chatterLabel(*m_strip), journalLabel(*m_strip) }) {
            QVERIFY(!label->accessibleName().isEmpty());
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QVERIFY(!m_strip->accessibleName().isEmpty());
        // Before any status, the source and state labels show these placeholders.
        QCOMPARE(sourceLabel(*m_strip)->text(), QStringLiteral("Source: not prepared yet"));
        QCOMPARE(stateLabel(*m_strip)->text(), QStringLiteral("State: starting"));
    }

    void longTextsKeepTheirStartAndEndInAnEllipsis()
    {
        // Eliding depends on the real width, so the strip is shown at a fixed size and the test
        // waits until it is on screen.
        m_strip->resize(978, LinkStatusStrip::StripHeight);
        m_strip->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_strip.get()));
        // 300 x's make the note far longer than the row.
        const QString note = QStringLiteral("The journal cannot be written (")
            + QString(300, QLatin1Char('x')) + QStringLiteral("). Measuring goes on.");
        m_strip->showJournalStatus(note);
        auto *label = qobject_cast<ElidingLabel *>(journalLabel(*m_strip));
        QVERIFY(label);
        // text() keeps the whole note; only shownText() is cut.
        QCOMPARE(label->text(), note);
        QCOMPARE(label->toolTip(), note);
        const QString shown = label->shownText();
        QVERIFY2(shown.startsWith(QStringLiteral("The journal cannot be written (")),
                 qPrintable(shown));
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        // The cut text must fit inside the label's contents.
        QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width());

        m_strip->showLibraryMessage(1, QStringLiteral("listening"));
        auto *message = qobject_cast<ElidingLabel *>(messageLabel(*m_strip));
        QVERIFY(message);
        // A short message is shown whole, without an ellipsis.
        QCOMPARE(message->shownText(), QStringLiteral("Last message: info: listening"));
    }

    // The journal's note is read whole where the row has room for it, beside a long library
    // message that gives way; one longer than the row is cut at its end, whole in the tooltip.
    void journalNoteIsReadWholeBesideALongMessage()
    {
        // The font and width the row is measured with in this test.
        m_strip->setFont(verdana(11));
        m_strip->resize(978, LinkStatusStrip::StripHeight);
        m_strip->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_strip.get()));
        // A message long enough that it has to give way to the note.
        m_strip->showLibraryMessage(
            2,
            QStringLiteral("refused a client of another user (uid 1001): only uid 1000 and "
                           "root may send reports (and 935 more in the last minute)"));
        const QString note = QStringLiteral(
            "The journal cannot be written (No space left on device). Measuring goes on.");
        m_strip->showJournalStatus(note);
        auto *journal = qobject_cast<ElidingLabel *>(journalLabel(*m_strip));
        QVERIFY(journal);
        // QTRY_COMPARE polls until the row has been shared out after the texts changed.
        QTRY_COMPARE(journal->shownText(), note);
        QCOMPARE(journal->toolTip(), note);
        // The note stays inside the strip instead of being pushed past its edge.
        QVERIFY(m_strip->rect().contains(journal->geometry()));
        auto *message = qobject_cast<ElidingLabel *>(messageLabel(*m_strip));
        QVERIFY(message);
        QVERIFY2(message->shownText().endsWith(QChar(0x2026)), qPrintable(message->shownText()));
        // The whole message stays in the tooltip even when its shown text is cut.
        QVERIFY(message->toolTip().contains(QStringLiteral("935 more")));

        const QString longNote = QStringLiteral("The journal cannot be written (")
            + QString(300, QLatin1Char('x')) + QStringLiteral("). Measuring goes on.");
        m_strip->showJournalStatus(longNote);
        // Now the note itself is too long for the row, so it is cut at its end.
        QTRY_VERIFY(journal->shownText().endsWith(QChar(0x2026)));
        QVERIFY2(journal->shownText().startsWith(QStringLiteral("The journal cannot be written (")),
                 qPrintable(journal->shownText()));
        QCOMPARE(journal->toolTip(), longNote);
        QVERIFY(m_strip->rect().contains(journal->geometry()));
    }

    // On native Wayland the strip says once, and in full beside the other notes, that the
    // readout can neither stay on top nor be placed.
    void nativeWaylandIsSaidInFull()
    {
        m_strip->resize(978, LinkStatusStrip::StripHeight);
        m_strip->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_strip.get()));
        QVERIFY(windowingLabel(*m_strip)->isHidden());
        // The note comes first; the message and journal note that follow share the row with it and
        // must not cut it.
        m_strip->showWindowingNote(nativeWaylandText());
        m_strip->showLibraryMessage(1, QStringLiteral("listening on /run/user/1000/kv330.sock"));
        m_strip->showJournalStatus(QStringLiteral("The journal cannot be written"));
        QVERIFY(!windowingLabel(*m_strip)->isHidden());
        QCOMPARE(windowingLabel(*m_strip)->text(),
                 QStringLiteral("Wayland: the readout cannot be kept on top or placed; "
                                "QT_QPA_PLATFORM=xcb allows both"));
        // The whole note is shown, with no ellipsis.
        QTRY_COMPARE(qobject_cast<ElidingLabel *>(windowingLabel(*m_strip))->shownText(),
                     windowingLabel(*m_strip)->text());
        QVERIFY(m_strip->rect().contains(windowingLabel(*m_strip)->geometry()));
    }

    // A second copy of the program waits for the controller: its state is read whole in the
    // main window's font and width, with the socket's path beside it.
    void aWaitingCopysStateIsNotCutOff()
    {
        m_strip->setFont(verdana(11));
        m_strip->resize(978, LinkStatusStrip::StripHeight);
        m_strip->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_strip.get()));
        LinkStatus taken;
        taken.place = "/run/user/1000/kv330.sock";
        // The detail is passed, but the state text for this state leaves it out, as the text tests
        // show.
        taken.setState(LinkStatus::State::TakenByAnotherCopy, "trying again every second");
        m_strip->showLinkStatus(taken);
        m_strip->showLibraryMessage(2,
                                    QStringLiteral("another copy of the program has the "
                                                   "controller socket /run/user/1000/kv330.sock"));
        auto *state = qobject_cast<ElidingLabel *>(stateLabel(*m_strip));
        QVERIFY(state);
        QCOMPARE(state->text(), QStringLiteral("State: waiting: another copy has the controller"));
        // The state is shown whole beside the long message that follows it on the row.
        QTRY_COMPARE(state->shownText(), state->text());
    }

    // Told apart without colour: the three states differ in a grey-scale picture too.
    void lampStatesDifferInShapeNotOnlyColour()
    {
        InputLamp lamp;
        lamp.setCaption(QStringLiteral("1 Touchpad"));
        // Sized to its hint so that every grab has the same size and the pictures differ only in
        // what is drawn.
        lamp.resize(lamp.sizeHint());
        QList<QImage> pictures;
        for (Lamp state : { Lamp::Released, Lamp::Pressed, Lamp::Unknown }) {
            lamp.setState(state);
            // Grey scale drops hue, so pictures that still differ mean the states differ in
            // brightness or shape.
            pictures << lamp.grab().toImage().convertToFormat(QImage::Format_Grayscale8);
        }
        QVERIFY(pictures[0] != pictures[1]);
        QVERIFY(pictures[1] != pictures[2]);
        QVERIFY(pictures[0] != pictures[2]);
    }

private:
    // The core's clock; key events read their time from it.
    kv::test::SettableClock m_clock;
    std::unique_ptr<TimingCore> m_core;
    std::unique_ptr<LinkStatusStrip> m_strip;
    std::unique_ptr<ChatterRecorder> m_chatters;
    std::unique_ptr<LinkEvidence> m_evidence;
    std::unique_ptr<TimingObservers> m_observers;
};

// QTEST_MAIN creates the application object the widget tests need and runs every slot.
QTEST_MAIN(LinkStatusStripTest)
#include "linkstatusstrip_test.moc"
