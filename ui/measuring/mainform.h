// TMainForm: the program's home window; holds the timing core, the controller binding,
// the application state and the introduction demo.
#pragma once

#include "core/linkstatus.h"
#include "core/outputs.h"
#include "core/timingcore.h"
#include "storage/settingsfile.h"
#include "ui/placement/readoutgeometry.h"
#include "ui/shared/applicationtitle.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace kv {

class TDisplayForm;
class TConfigureForm;
class TLogForm;
class TWSBackPanel;
class TWSTechnicalLine;

class ControllerBinding;
class FramePlacer;
class LinkEvidence;
class LinkStatusStrip;
class TimelineWindow;
class TWSGraphicList;
class TWSLImage;

class TMainForm final : public QWidget, public StatsOutput, public MessagePump
{
    Q_OBJECT
public:
    // Creating the window runs FormCreate. The clock is read on the controller library's
    // thread too, so it must be thread-safe.
    // lane: 1 to 10 keeps that lane's settings file; 0 the one without a lane.
    explicit TMainForm(WallClock &clock, int lane = 0);
    ~TMainForm() override;

    // The size of the back panel, in whose pixels every widget of the home layout is
    // placed; the link status strip lies below it.
    static constexpr int ClientWidth = 978;
    static constexpr int ClientHeight = 466;
    // The window's fixed client size: the panel and the strip.
    static int windowHeight();

    // The other three windows, created after this one; they must outlive its use.
    void attachWindows(TLogForm &logForm, TConfigureForm &configureForm, TDisplayForm &displayForm);

    // The journal and the timeline's recorder, and the timeline window that Alt+T shows
    // or hides; all outlive this window's use of them.
    void attachEvidence(TimingObserver &observer, TimelineWindow &timeline);
    // Where the controller library's messages go, from the first; null: nowhere.
    void attachLinkEvidence(LinkEvidence *evidence) { m_linkEvidence = evidence; }
    // A note on the journal's state, shown small in the link status strip.
    void showJournalStatus(const QString &text);

    TimingCore &core() { return m_core; }
    ReadoutGeometry &displayGeometry() { return m_displayGeometry; }
    const QString &StartDirectory() const { return m_startDirectory; }
    QString settingsPath() const;
    // The settings file, read when the window is first shown and written when it closes;
    // tests reach its seams here.
    SettingsFile &settingsFile() { return m_settings; }
    TWSGraphicList *WSGraphicList1() const { return m_deviceImages; }
    TWSGraphicList *MonitorImages() const { return m_monitorImages; }

    // The title while another copy of the program has the controller, or the normal title
    // "KV330 Vivido Vizid 1.1" again.
    void showWaitingForController(bool waiting);

    // Shows an error box; replaceable so the error path can be checked headless.
    using ErrorBox = std::function<void(const QString &title, const QString &text)>;
    void setErrorBox(ErrorBox box) { m_errorBox = std::move(box); }

    // Closes as the Exit button does, for a stop the system asked for, with nobody there to
    // answer a box: a refused write goes to `report` and does not keep the window open. The
    // window hides; `closed` is not emitted. Returns whether the settings were written.
    bool closeForStop(const ErrorBox &report);

    // For the program's end: every report read from the controller so far goes through the
    // core (and on to the journal), for at most 10 s; later ones are refused
    // and counted by reportsNotDelivered(). False, with nothing done, while the core is
    // inside a turn (a stop that came in during a paint): ask again from the loop.
    bool deliverRemainingReports();
    std::uint64_t reportsNotDelivered() const;

    // StatsGrid and the message pump for the timing core.
    void setStatsCell(int row, const std::string &text) override;
    void processPendingMessages() override;

    // Widgets, for the windows' wiring and for tests.
    QPushButton *ButtonDisplay() const { return m_buttonDisplay; }
    QPushButton *ButtonConfigure() const { return m_buttonConfigure; }
    QPushButton *ButtonStatistics() const { return m_buttonStatistics; }
    QPushButton *ButtonLog() const { return m_buttonLog; }
    QPushButton *ButtonExit() const { return m_buttonExit; }
    QPushButton *ReplayButton() const { return m_replayButton; }
    QLabel *VizidText() const { return m_vizidText; }
    TWSTechnicalLine *line(int number) const { return m_lines.at(number - 1); }
    TWSLImage *MonitorPreview() const { return m_monitorPreview; }
    TWSLImage *ControllerPicture() const { return m_controllerPicture; }
    // Never shown: made after the first frame, or when first needed.
    QTableWidget *StatsGrid();
    QPlainTextEdit *Log();
    LinkStatusStrip *linkStatusStrip() const { return m_linkStrip; }
    QWidget *PanelMain() const;
    QTimer *ShowVizid() const { return m_showVizid; }
    // Places the window by its outer frame, as stored in the settings file.
    FramePlacer *placement() const { return m_placement; }
    int vizidTag() const { return m_vizidTag; }

    // One step of the introduction demo, run by each ShowVizid tick.
    void ShowVizidVizid();

signals:
    // The window has closed and the settings are saved: the program ends.
    void closed();
    // The controller link's status, as the strip shows it.
    void linkStatusChanged(const kv::LinkStatus &status);
    // A controller input that was held can no longer be told; `text` says so for the journal.
    void heldInputUnknown(int input, const QString &text);
    // Alt+H: show or hide the results history.
    void historyToggleRequested();
    // Alt+M: show or hide the Meet window.
    void meetToggleRequested();
    // Page Down (1), Page Up (-1): the next or previous heat of the start list.
    void heatStepRequested(int step);
    // The window's first frame is painted and on its way to the screen: what it does not
    // show can be done now without delaying it. Once per run, after that paint's turn.
    void firstFramePainted();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    bool FormClose(const ErrorBox &report); // whether the settings were written
    void FormKeyDown(std::uint16_t key, Qt::KeyboardModifiers modifiers);
    void FormKeyUp(std::uint16_t key);
    void ButtonDisplayClick();
    void ButtonConfigureClick();
    void ButtonLogClick();
    void ButtonExitClick();
    // F1: the keyboard shortcuts in a window of their own, beside the main window.
    void showKeyboardShortcuts();
    void ReplayButtonClick();
    void buildWidgets();
    void buildLines();
    void buildPictures();
    void buildHiddenControls();
    // Before the library is prepared, so its first status reaches the strip.
    void connectBinding(ControllerBinding &binding);

    TimingCore m_core;
    WallClock &m_clock;
    int m_lane = 0; // whose settings file: 0 for the one without a lane
    ReadoutGeometry m_displayGeometry;
    QString m_startDirectory;
    QString m_title; // as FormCreate makes it
    bool m_startDirectoryMissing = false; // removed before the start: never read or written
    SettingsFile m_settings { std::filesystem::path() }; // at its path once FormCreate knows it
    QMessageBox *m_shortcutsBox = nullptr;
    ErrorBox m_errorBox;
    bool m_shown = false;
    bool m_framePainted = false;
    int m_vizidTag = 0; // ShowVizid's Tag: the demo's step counter

    ControllerBinding *m_binding = nullptr;
    LinkEvidence *m_linkEvidence = nullptr;
    TLogForm *m_logForm = nullptr;
    TConfigureForm *m_configureForm = nullptr;
    TDisplayForm *m_displayForm = nullptr;
    TimelineWindow *m_timeline = nullptr;

    TWSGraphicList *m_deviceImages = nullptr;
    TWSGraphicList *m_monitorImages = nullptr;
    TWSBackPanel *m_panelMain = nullptr;
    QPushButton *m_buttonDisplay = nullptr;
    QPushButton *m_buttonConfigure = nullptr;
    QPushButton *m_buttonStatistics = nullptr;
    QPushButton *m_buttonLog = nullptr;
    QPushButton *m_buttonExit = nullptr;
    QPushButton *m_replayButton = nullptr;
    TWSLImage *m_monitorPreview = nullptr;
    TWSLImage *m_controllerPicture = nullptr;
    QList<TWSTechnicalLine *> m_lines;
    QLabel *m_vizidText = nullptr;
    QTableWidget *m_statsGrid = nullptr;
    QPlainTextEdit *m_log = nullptr;
    LinkStatusStrip *m_linkStrip = nullptr;
    QTimer *m_showVizid = nullptr;
    bool m_pumpingMessages = false; // inside processPendingMessages
    FramePlacer *m_placement = nullptr;
};

} // namespace kv
