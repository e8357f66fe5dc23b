// LinkStatusStrip: the strip at the bottom of the main window that says where the inputs
// come from, whether that source works, which inputs are pressed, and how the journal is.
#pragma once

#include "core/linkevidence.h"
#include "core/linkstatus.h"
#include "core/outputs.h"
#include "core/timingcore.h"
#include "ui/measuring/inputlamp.h"

#include <QString>
#include <QWidget>

#include <array>
#include <string>

class QLabel;
class QTimer;

namespace kv {

// Window thread only. Listens to the core as a TimingObserver for the lamps; the link's
// status is handed to it by the window, and the chatter and the library's messages by the
// link's evidence, which the journal hears too: the strip only shows them.
class LinkStatusStrip final : public QWidget, public TimingObserver, public LinkEvidenceListener
{
    Q_OBJECT
public:
    // The strip's height in pixels at 96 pixels per inch; its width is the window's.
    static constexpr int StripHeight = 44;
    // A chatter warning stays this long after the last one (milliseconds).
    static constexpr int ChatterShownMs = 30'000;

    // Reads the core's edge flags after each event; the core must outlive the strip.
    explicit LinkStatusStrip(const TimingCore &core, QWidget *parent = nullptr);

    // The source, its state and whether the inputs' states are known.
    void showLinkStatus(const LinkStatus &status);
    // The newest message of the library's logger (level 0 debug .. 3 error).
    void showLibraryMessage(int level, const QString &message);
    // The inputs' states read when the source was (re)opened: the lamps show them.
    void applyStartingStates(bool input1Active, bool input2Active);
    // The lamps' captions, "1 Touchpad" and "2 Starting Block".
    void setInputTypes(InputType input1, InputType input2);
    // A note on the journal's state; shown from the first note on.
    void showJournalStatus(const QString &text);
    // A note on the windowing system (native Wayland); shown from then on, in full.
    void showWindowingNote(const QString &text);
    // Takes the chatter warning away; its timer does so ChatterShownMs after the last one.
    void clearChatterWarning();

    void eventRecorded(const RecordedEvent &event) override;
    void differentialEvaluated(const EvaluatedDifferential &differential) override;
    // Shows the warning beside any for the other input, for ChatterShownMs.
    void inputChatters(const ChatterWarning &warning, const RecordedEvent &event) override;
    // As showLibraryMessage.
    void libraryMessage(int level, const std::string &text) override;

    InputLamp *lamp(int input) const { return m_lamps.at(static_cast<std::size_t>(input - 1)); }
    QTimer *chatterTimer() const { return m_chatterTimer; }

signals:
    // An input the controller held can no longer be told (the source went away, or the
    // simulator client that held it left): its lamp shows "unknown" until the next report,
    // and no release is made up. `text` says so, for the journal (heldInputUnknownText).
    void heldInputUnknown(int input, const QString &text);

private:
    void refreshLamps();

    const TimingCore &m_core;
    std::array<bool, 2> m_controllerDown {};
    std::array<bool, 2> m_keyDown {};
    std::array<bool, 2> m_known { true, true };
    std::array<QString, 2> m_chatterTexts;

    QLabel *m_source = nullptr;
    QLabel *m_state = nullptr;
    std::array<InputLamp *, 2> m_lamps {};
    QLabel *m_chatter = nullptr;
    QLabel *m_lastDifferential = nullptr;
    QLabel *m_message = nullptr;
    QLabel *m_journal = nullptr;
    QLabel *m_windowing = nullptr;
    QTimer *m_chatterTimer = nullptr;
};

} // namespace kv
