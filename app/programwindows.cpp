// Creating and wiring the program windows, the journal and the timeline.
#include "app/programwindows.h"

#include "app/platformchoice.h"
#include "assets/pictureresources.h"
#include "base/lane.h"
#include "ui/measuring/linkstatusstrip.h"
#include "ui/measuring/linkstatustext.h"

#include <QApplication>
#include <QDir>

#include <cstdint>
#include <cstdio>
#include <string>

namespace kv {

namespace {

SessionJournalOptions journalOptionsFor(int lane)
{
    SessionJournalOptions options;
    options.lane = lane;
    return options;
}

} // namespace

ProgramWindows::ProgramWindows(WallClock &clock, const QString &journalDirectory, int lane)
    : KeyClock(clock)
    , MainForm(KeyClock, lane)
    , LogForm(MainForm.core(), &MainForm)
    , ConfigureForm(MainForm.WSGraphicList1())
    , DisplayForm(MainForm.displayGeometry(), MainForm.core(), &MainForm)
    , Timeline(MainForm.core())
    , Journal(
          journalDirectory.toStdString(),
          [form = &MainForm](std::string message) {
              // The journal reports from its writer thread.
              QMetaObject::invokeMethod(
                  form,
                  [form, text = QString::fromStdString(message)] { form->showJournalStatus(text); },
                  Qt::QueuedConnection);
          },
          journalOptionsFor(lane))
    , History(journalDirectory,
              [journal = &Journal](const MeasurementKey &key, const MeasurementLabels &labels) {
                  journal->appendLabels(key, labels);
              })
    , Meet(History)
    , LinkJournal(Journal)
    , Copies(MainForm)
{
    Timeline.setSaveDirectory(journalDirectory);
    Observers.add(Journal);
    Observers.add(Timeline.recorder());
    Observers.add(*MainForm.linkStatusStrip());
    // The link's own evidence goes into the journal beside the events it concerns (after
    // the event that made an input chatter), and onto the strip.
    Link.addListener(LinkJournal);
    Link.addListener(*MainForm.linkStatusStrip());
    Observers.add(Link);
    MainForm.attachLinkEvidence(&Link);
    // A held input whose state is lost: no release is recorded, so the journal says why.
    QObject::connect(&MainForm, &TMainForm::heldInputUnknown, &MainForm,
                     [journal = &Journal](int, const QString &text) {
                         journal->controllerMessage(2, text.toStdString());
                     });
    // New measurements reach the history as the journal words them, after the core's turn.
    Journal.setDifferentialListener([history = &History](const std::string &line) {
        QMetaObject::invokeMethod(
            history, [history, line] { history->addJournalLine(line); }, Qt::QueuedConnection);
    });
    History.followJournal(Journal);
    // The Next labels typed by hand are kept beside the settings file, for the next start.
    if (const QDir start(MainForm.StartDirectory()); start.exists())
        History.keepNextLabelsIn(
            start.filePath(QString::fromStdString(laneFileName("KV330NextLabels", ".txt", lane))));
    QObject::connect(&MainForm, &TMainForm::historyToggleRequested, &History,
                     &HistoryWindow::toggle);
    // A lane's process follows its own lane of the meet.
    if (lane > 0)
        Meet.setLane(lane);
    // While a start list is open, the lane's new measurements are labelled from it.
    History.setMeetLabelSource(
        [meet = &Meet](const HistoryRow &row) { return meet->labelsFor(row); });
    History.setMeetColumns(
        [meet = &Meet](const MeasurementLabels &labels) { return meet->meetColumns(labels); });
    QObject::connect(&MainForm, &TMainForm::meetToggleRequested, &Meet, &MeetWindow::toggle);
    QObject::connect(&MainForm, &TMainForm::heatStepRequested, &Meet, &MeetWindow::stepHeat);
    MainForm.attachWindows(LogForm, ConfigureForm, DisplayForm);
    MainForm.attachEvidence(Observers, Timeline);
    // A held key A or B is one press of an input: one release, when it is let go. Where the
    // X server was not asked (at start) to send no releases for auto-repeat, or could not
    // be, the ones it sends are dropped here. Elsewhere Qt marks them all as auto-repeat.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !hasDetectableAutoRepeat())
        RepeatReleases = std::make_unique<RepeatReleaseFilter>(&KeyClock);
    // Native Wayland, chosen by the user: the readout can be neither kept on top nor placed.
    if (isNativeWayland(QGuiApplication::platformName().toStdString()))
        MainForm.linkStatusStrip()->showWindowingNote(nativeWaylandText());
    // Decoding the icon loads the toolkit's picture readers: the first frame does not wait
    // for it. Every window, those shown already included, takes it then.
    QObject::connect(&MainForm, &TMainForm::firstFramePainted, &MainForm,
                     [] { QApplication::setWindowIcon(applicationIcon()); });
}

bool ProgramWindows::closeJournal(std::FILE *errors)
{
    MainForm.deliverRemainingReports();
    bool complete = true;
    if (const std::uint64_t late = MainForm.reportsNotDelivered(); late > 0) {
        const std::string text = std::to_string(late)
            + " reports from the controller were not recorded: they came while the program "
              "was ending.";
        Journal.note(text);
        std::fprintf(errors, "kv330-vivido-vizid: %s\n", text.c_str());
        complete = false;
    }
    if (const std::string problem = Journal.close(); !problem.empty()) {
        std::fprintf(errors, "kv330-vivido-vizid: %s\n", problem.c_str());
        complete = false;
    }
    std::fflush(errors);
    return complete;
}

ProgramWindows::~ProgramWindows()
{
    // Nothing may reach the outputs while they are taken apart.
    MainForm.core().setOutputs({});
    MainForm.attachLinkEvidence(nullptr);
}

} // namespace kv
