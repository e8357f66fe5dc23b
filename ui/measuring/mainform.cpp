// The main window: pictures, buttons, the introduction demo and the shell steps.
#include "ui/measuring/mainform.h"

#include "assets/pictureresources.h"
#include "core/linkevidence.h"
#include "device/controllerbinding.h"
#include "storage/settingsfile.h"
#include "ui/measuring/configureform.h"
#include "ui/measuring/displayform.h"
#include "ui/measuring/keyboardshortcuts.h"
#include "ui/measuring/linkstatusstrip.h"
#include "ui/measuring/localeseparators.h"
#include "ui/measuring/logform.h"
#include "ui/measuring/radiogroup.h"
#include "ui/measuring/timelinewindow.h"
#include "ui/placement/placement.h"
#include "ui/placement/windowsettings.h"
#include "ui/shared/keypreview.h"
#include "ui/shared/virtualkey.h"
#include "ui/shared/windowstyle.h"
#include "widgets/twsgraphiclist.h"
#include "widgets/twslimage.h"
#include "widgets/twspanel.h"
#include "widgets/twstechnicalline.h"

#include <QAnyStringView>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QUtf8StringView>

#include <chrono>

namespace kv {

namespace {

// One step of the introduction: which lines show, the caption and the monitor preview.
struct DemoStep
{
    const char *text;
    bool showsText;
    bool line1, line2, line3, line4; // start system, starting block, touchpad, push button
    int monitorImage;
};

constexpr DemoStep DemoSteps[] = {
    { "Relay Takeovers (button or block)", true, false, true, true, true, 1 },
    { "Start Reaction Time", false, true, true, false, false, 2 },
    { "Backstroke Start Reaction Time", false, true, false, true, false, 1 },
    { "Relay Takeovers (button or block)", true, false, true, true, true, 2 },
    { "Start Reaction Time", false, true, true, false, false, 1 },
    { "Backstroke Start Reaction Time", false, true, false, true, false, 2 },
};
constexpr int LastDemoTag = 6;

} // namespace

TMainForm::TMainForm(WallClock &clock, int lane)
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_core(clock, separatorsOf(QLocale::system()))
    , m_clock(clock)
    , m_lane(lane)
    , m_errorBox([this](const QString &title, const QString &text) {
        QMessageBox::critical(this, title, text);
    })
{
    setWindowTitle(ApplicationTitle);
    setFixedSize(ClientWidth, windowHeight());
    setFont(verdana(11));
    m_placement = new FramePlacer(*this);
    buildWidgets();
    new KeyPreview(
        this,
        [this](std::uint16_t key, const QKeyEvent &event) { FormKeyDown(key, event.modifiers()); },
        [this](std::uint16_t key, const QKeyEvent &) { FormKeyUp(key); });
    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate()
{
    // A folder removed before the start keeps its name here, so the error box can say which
    // one; nothing is read from or written to it.
    const WorkingDirectory start = workingDirectory();
    m_startDirectory = QString::fromStdString(start.path);
    m_startDirectoryMissing = start.missing;
    // With the working folder gone there is no file: an empty path gives every key's default.
    m_settings
        = SettingsFile(m_startDirectoryMissing ? std::string() : settingsPath().toStdString());
    m_core.clearTimeSlots();
    setWindowTitle(windowTitle() + QStringLiteral(" 1.1"));
    m_title = windowTitle();
}

void TMainForm::showWaitingForController(bool waiting)
{
    // Not the normal title, which names the copy that measures.
    setWindowTitle(waiting ? m_title + QStringLiteral(" (waiting: another copy has the controller)")
                           : m_title);
}

QString TMainForm::settingsPath() const
{
    return QString::fromStdString(settingsFilePath(m_startDirectory.toStdString(), m_lane));
}

void TMainForm::attachWindows(TLogForm &logForm, TConfigureForm &configureForm,
                              TDisplayForm &displayForm)
{
    m_logForm = &logForm;
    m_configureForm = &configureForm;
    m_displayForm = &displayForm;
    TimingOutputs outputs;
    outputs.grid1 = logForm.Button1Grid();
    outputs.grid2 = logForm.Button2Grid();
    outputs.stats = this;
    outputs.readout = &displayForm;
    outputs.pump = this;
    m_core.setOutputs(outputs);
}

void TMainForm::attachEvidence(TimingObserver &observer, TimelineWindow &timeline)
{
    TimingOutputs outputs = m_core.outputs();
    outputs.observer = &observer;
    m_core.setOutputs(outputs);
    m_timeline = &timeline;
}

int TMainForm::windowHeight() { return ClientHeight + LinkStatusStrip::StripHeight; }

void TMainForm::showJournalStatus(const QString &text) { m_linkStrip->showJournalStatus(text); }

QWidget *TMainForm::PanelMain() const { return m_panelMain; }

void TMainForm::buildWidgets()
{
    m_panelMain = new TWSBackPanel(this);
    m_panelMain->setGeometry(0, 0, ClientWidth, ClientHeight);
    m_panelMain->setColor(Qt::white);
    m_panelMain->setStandardBevel(true);
    m_panelMain->setToolTip(keyboardShortcutsText());
    // The panel covers the window whole, so its first paint is the window's first frame.
    m_panelMain->installEventFilter(this);

    const auto button = [this](const QString &caption, int left, int top) {
        auto *pushButton = new QPushButton(caption, m_panelMain);
        pushButton->setGeometry(left, top, 100, 40);
        pushButton->setFont(verdana(16, true));
        pushButton->setAutoDefault(true); // Enter clicks the focused button
        return pushButton;
    };
    m_buttonDisplay = button(QStringLiteral("Display"), 48, 24);
    m_buttonConfigure = button(QStringLiteral("Configure"), 48, 80);
    m_buttonStatistics = button(QStringLiteral("Statistics"), 48, 136);
    m_buttonStatistics->hide();
    m_buttonLog = button(QStringLiteral("Log"), 48, 192);
    m_buttonLog->hide();
    m_buttonExit = button(QStringLiteral("Exit"), 48, 400);
    m_replayButton = button(QStringLiteral("Replay\nDemo"), 776, 328);
    m_replayButton->hide();
    connect(m_buttonDisplay, &QPushButton::clicked, this, &TMainForm::ButtonDisplayClick);
    connect(m_buttonConfigure, &QPushButton::clicked, this, &TMainForm::ButtonConfigureClick);
    connect(m_buttonLog, &QPushButton::clicked, this, &TMainForm::ButtonLogClick);
    connect(m_buttonExit, &QPushButton::clicked, this, &TMainForm::ButtonExitClick);
    connect(m_replayButton, &QPushButton::clicked, this, &TMainForm::ReplayButtonClick);

    buildPictures();
    buildLines();

    m_vizidText = new QLabel(m_panelMain);
    m_vizidText->setGeometry(360, 432, 409, 18);
    m_vizidText->setAlignment(Qt::AlignCenter);
    m_vizidText->setFont(verdana(16, true));
    m_vizidText->hide();

    // Below the home layout, which keeps its pixels: the one place for the health of the
    // controller link and of the journal.
    m_linkStrip = new LinkStatusStrip(m_core, this);
    m_linkStrip->setGeometry(0, ClientHeight, ClientWidth, LinkStatusStrip::StripHeight);
    connect(m_linkStrip, &LinkStatusStrip::heldInputUnknown, this, &TMainForm::heldInputUnknown);

    // Buttons, the grid and the text box are windows of their own and stay above the
    // pictures, lines and labels, which paint on the panel: the replay button overlaps
    // the push button picture.
    // The hidden statistics grid and text box come last, above them all (buildHiddenControls).
    for (QWidget *control :
         std::initializer_list<QWidget *> { m_buttonDisplay, m_buttonConfigure, m_buttonStatistics,
                                            m_buttonLog, m_buttonExit, m_replayButton })
        control->raise();

    m_showVizid = new QTimer(this);
    m_showVizid->setInterval(2000);
    connect(m_showVizid, &QTimer::timeout, this, &TMainForm::ShowVizidVizid);

    setTabOrder(m_buttonLog, m_buttonStatistics);
    setTabOrder(m_buttonStatistics, m_buttonExit);
    setTabOrder(m_buttonExit, m_buttonDisplay);
    setTabOrder(m_buttonDisplay, m_buttonConfigure);
    setTabOrder(m_buttonConfigure, m_replayButton);
    m_buttonExit->setFocus();
}

void TMainForm::buildHiddenControls()
{
    if (m_statsGrid)
        return;
    m_statsGrid = new QTableWidget(5, 1, m_panelMain);
    m_statsGrid->hide();
    m_statsGrid->setGeometry(168, 312, 105, 137);
    m_statsGrid->horizontalHeader()->hide();
    m_statsGrid->verticalHeader()->hide();
    m_statsGrid->setColumnWidth(0, 100);
    for (int row = 0; row < 5; ++row) {
        m_statsGrid->setRowHeight(row, 24);
        m_statsGrid->setItem(row, 0, new QTableWidgetItem);
    }
    m_statsGrid->setAccessibleName(QStringLiteral("Statistics"));

    m_log = new QPlainTextEdit(QStringLiteral("Log"), m_panelMain);
    m_log->hide();
    m_log->setGeometry(800, 232, 401, 225);
    m_log->setAccessibleName(QStringLiteral("Log"));

    // Made last, they lie above the rest of the panel; in the tab order they come between
    // Configure and Replay Demo.
    m_statsGrid->raise();
    m_log->raise();
    setTabOrder(m_buttonConfigure, m_statsGrid);
    setTabOrder(m_statsGrid, m_log);
    setTabOrder(m_log, m_replayButton);
}

QTableWidget *TMainForm::StatsGrid()
{
    buildHiddenControls();
    return m_statsGrid;
}

QPlainTextEdit *TMainForm::Log()
{
    buildHiddenControls();
    return m_log;
}

void TMainForm::buildPictures()
{
    m_deviceImages = new TWSGraphicList(this);
    loadDevicePictures(*m_deviceImages);
    m_monitorImages = new TWSGraphicList(this);
    loadMonitorPictures(*m_monitorImages);
    // Decoded beside the window thread while it builds the windows, ready for the first frame.
    m_deviceImages->decodeAhead();
    m_monitorImages->decodeAhead();

    const auto picture = [this](TWSGraphicList *list, int index, TWSBitmapStyle style, QRect box) {
        auto *image = new TWSLImage(m_panelMain);
        image->setGeometry(box);
        image->setTransparent(false);
        image->setStyle(style);
        image->setImageList(list);
        image->setListIndex(index);
        return image;
    };
    picture(m_deviceImages, 3, sbAutosize, { 681, 201, 174, 174 }); // PushButtonPicture
    m_controllerPicture = picture(m_deviceImages, 4, sbKeepAspRatio, { 529, 161, 60, 88 });
    picture(m_deviceImages, 2, sbAutosize, { 265, 81, 174, 169 }); // StartSystemPicture
    m_monitorPreview = picture(m_monitorImages, 0, sbStretch, { 488, 1, 138, 150 });
    picture(m_deviceImages, 1, sbAutosize, { 673, 89, 204, 160 }); // SBlock
    picture(m_deviceImages, 0, sbAutosize, { 305, 289, 287, 142 }); // TPad
}

void TMainForm::buildLines()
{
    struct LineSpec
    {
        QRect box;
        TWSTechnicalLineTypes type;
        TWSSignPlaces places;
        TWSLineEndings startSign;
        TWSLineEndings endSign;
    };
    const LineSpec specs[] = {
        { { 360, 152, 177, 45 }, lsTopLeftToBottomRight, spEnd, leNothing, leClosedArrowRight },
        { { 577, 168, 152, 45 },
          lsStraightLeftToRight,
          spStart,
          leClosedArrowLeft,
          leClosedArrowLeft },
        { { 448, 200, 89, 105 }, lsTopLeftEdge, spEnd, leClosedArrowUp, leClosedArrowRight },
        { { 577, 178, 128, 79 }, lsTopRightEdge, spStart, leClosedArrowLeft, leClosedArrowUp },
    };
    for (const LineSpec &spec : specs) {
        auto *line = new TWSTechnicalLine(m_panelMain);
        line->setGeometry(spec.box);
        line->setLineType(spec.type);
        line->setSignPlaces(spec.places);
        line->setLineStartSign(spec.startSign);
        line->setLineEndingsign(spec.endSign);
        line->setSignSize(20);
        line->hide();
        m_lines.append(line);
    }
}

void TMainForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        FormShow();
        m_linkStrip->setInputTypes(m_core.inputType(1), m_core.inputType(2));
    }
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panelMain && event->type() == QEvent::Paint && !m_framePainted) {
        m_framePainted = true;
        m_panelMain->removeEventFilter(this);
        // Queued: the whole window is painted and flushed in this turn, before the signal.
        QMetaObject::invokeMethod(
            this,
            [this] {
                buildHiddenControls();
                emit firstFramePainted();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::FormShow()
{
    m_binding = new ControllerBinding(m_core, m_clock, this);
    connectBinding(*m_binding);
    m_binding->prepareLibrary();

    if (!m_startDirectoryMissing)
        m_settings.removeLeftoverTemporaries();
    // One reading of the file for all eight values.
    const QSize display = QGuiApplication::primaryScreen()->size();
    const WindowSettings settings
        = readWindowSettings(m_settings.read(), display.width(), display.height());
    // The stored position is the outer frame's, as saved; a title bar that would lie off
    // every screen is brought onto the nearest one.
    m_placement->placeFrameAt(
        { settings[WindowSetting::MainLeft], settings[WindowSetting::MainTop] });

    m_core.setInputType(1, settings[WindowSetting::Input1Type]);
    m_core.setInputType(2, settings[WindowSetting::Input2Type]);

    m_displayGeometry.DisplayLeft = settings[WindowSetting::ReadoutLeft];
    m_displayGeometry.DisplayTop = settings[WindowSetting::ReadoutTop];
    m_displayGeometry.DisplayWidth = settings[WindowSetting::ReadoutWidth];
    m_displayGeometry.DisplayHeight = settings[WindowSetting::ReadoutHeight];

    m_core.resetEdgeFlags();
    m_showVizid->start();
}

void TMainForm::connectBinding(ControllerBinding &binding)
{
    connect(&binding, &ControllerBinding::linkStatusChanged, m_linkStrip,
            &LinkStatusStrip::showLinkStatus);
    connect(&binding, &ControllerBinding::linkStatusChanged, this, &TMainForm::linkStatusChanged);
    connect(&binding, &ControllerBinding::libraryMessage, this,
            [this](int level, const QString &message) {
                if (m_linkEvidence)
                    m_linkEvidence->libraryMessage(level, message.toStdString());
            });
    connect(&binding, &ControllerBinding::startingStatesApplied, m_linkStrip,
            &LinkStatusStrip::applyStartingStates);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // A working folder that is gone cannot come back in this run: the box says so once and
    // the close goes on, rather than keeping a window that can never be closed.
    if (!FormClose(m_errorBox) && !m_startDirectoryMissing) {
        event->ignore();
        return;
    }
    event->accept();
    emit closed();
}

bool TMainForm::closeForStop(const ErrorBox &report)
{
    const bool saved = FormClose(report);
    hide();
    return saved;
}

bool TMainForm::deliverRemainingReports()
{
    // A source that keeps sending must not keep the program from ending.
    constexpr std::chrono::seconds ReportsAtTheEndBound { 10 };
    return !m_binding || m_binding->deliverRemainingAndClose(ReportsAtTheEndBound);
}

std::uint64_t TMainForm::reportsNotDelivered() const
{
    return m_binding ? m_binding->reportsNotDelivered() : 0;
}

bool TMainForm::FormClose(const ErrorBox &report)
{
    m_showVizid->stop();
    // The first sentence names the file; the second says why, as the write said it.
    const auto unwritable = [this](const QString &reason) {
        return QStringLiteral("Unable to write to %1. %2").arg(settingsPath(), reason);
    };
    if (m_startDirectoryMissing) {
        report(ApplicationTitle,
               unwritable(QStringLiteral("The working folder no longer exists.")));
        return false;
    }
    const QPoint position = m_placement->outerGeometry().topLeft();
    const auto &g = m_displayGeometry;
    WindowSettings settings;
    settings[WindowSetting::MainLeft] = position.x();
    settings[WindowSetting::MainTop] = position.y();
    settings[WindowSetting::Input1Type] = m_core.inputType(1);
    settings[WindowSetting::Input2Type] = m_core.inputType(2);
    settings[WindowSetting::ReadoutLeft] = g.DisplayLeft;
    settings[WindowSetting::ReadoutTop] = g.DisplayTop;
    settings[WindowSetting::ReadoutWidth] = g.DisplayWidth;
    settings[WindowSetting::ReadoutHeight] = g.DisplayHeight;
    // One replacement of the file: a refusal leaves it as it was, never half new.
    const SettingsWriteResult written = writeWindowSettings(m_settings, settings);
    if (!written.ok()) {
        report(ApplicationTitle, unwritable(QString::fromStdString(written.reason)));
        return false;
    }
    return true;
}

void TMainForm::FormKeyDown(std::uint16_t key, Qt::KeyboardModifiers modifiers)
{
    if ((key == VirtualKey::L || key == VirtualKey::Separator)
        && modifiers.testFlag(Qt::AltModifier))
        m_buttonLog->click();
    if (key == VirtualKey::T && modifiers.testFlag(Qt::AltModifier) && m_timeline)
        m_timeline->toggle();
    if (key == VirtualKey::H && modifiers.testFlag(Qt::AltModifier))
        emit historyToggleRequested();
    if (key == VirtualKey::M && modifiers.testFlag(Qt::AltModifier))
        emit meetToggleRequested();
    if (key == VirtualKey::PageDown || key == VirtualKey::PageUp)
        emit heatStepRequested(key == VirtualKey::PageDown ? 1 : -1);
    if (key == VirtualKey::Q && modifiers.testFlag(Qt::ControlModifier))
        ButtonExitClick();
    if (key == VirtualKey::F1)
        showKeyboardShortcuts();
    m_core.SimulateKeyDown(key);
}

void TMainForm::FormKeyUp(std::uint16_t key) { m_core.SimulateKeyUp(key); }

void TMainForm::ButtonDisplayClick()
{
    if (m_displayForm)
        m_displayForm->openReadout();
}

void TMainForm::ButtonConfigureClick()
{
    if (!m_configureForm)
        return;
    m_configureForm->Input1Type()->setItemIndex(m_core.inputType(1));
    m_configureForm->Input2Type()->setItemIndex(m_core.inputType(2));
    m_configureForm->exec();
    m_core.setInputType(1, m_configureForm->Input1Type()->itemIndex());
    m_core.setInputType(2, m_configureForm->Input2Type()->itemIndex());
    m_linkStrip->setInputTypes(m_core.inputType(1), m_core.inputType(2));
}

void TMainForm::ButtonLogClick()
{
    if (m_logForm)
        m_logForm->setVisible(!m_logForm->isVisible());
}

void TMainForm::ButtonExitClick() { close(); }

void TMainForm::showKeyboardShortcuts()
{
    if (!m_shortcutsBox) {
        m_shortcutsBox
            = new QMessageBox(QMessageBox::Information, QString::fromLatin1(KeyboardShortcutsTitle),
                              keyboardShortcutsText(), QMessageBox::Close, this);
        m_shortcutsBox->setModal(false);
    }
    m_shortcutsBox->show();
    m_shortcutsBox->raise();
    m_shortcutsBox->activateWindow();
}

void TMainForm::ReplayButtonClick()
{
    m_vizidTag = 0;
    if (!m_showVizid->isActive())
        m_showVizid->start();
}

void TMainForm::ShowVizidVizid()
{
    if (m_vizidTag == LastDemoTag) {
        m_showVizid->stop();
        m_vizidText->hide();
        for (auto *line : m_lines)
            line->hide();
        m_replayButton->show();
        m_monitorPreview->setListIndex(0);
    }
    if (m_vizidTag >= 0 && m_vizidTag < LastDemoTag) {
        const DemoStep &step = DemoSteps[m_vizidTag];
        m_vizidText->setText(QString::fromLatin1(step.text));
        if (step.showsText)
            m_vizidText->show();
        m_lines[0]->setVisible(step.line1);
        m_lines[1]->setVisible(step.line2);
        m_lines[2]->setVisible(step.line3);
        m_lines[3]->setVisible(step.line4);
        m_monitorPreview->setListIndex(step.monitorImage);
        ++m_vizidTag;
    }
    processPendingMessages();
}

void TMainForm::setStatsCell(int row, const std::string &text)
{
    buildHiddenControls();
    QTableWidgetItem *item = m_statsGrid->item(row, 0);
    // Most cells keep their text from one event to the next (every report of a flood sets
    // all five): compared as it is, it needs no conversion.
    if (QAnyStringView::equal(item->text(), QUtf8StringView(text)))
        return;
    item->setText(QString::fromStdString(text));
}

void TMainForm::processPendingMessages()
{
    // One level at most: a differential shown during a demo step's pump (or a demo tick
    // during a differential's) is painted when the outer pump or the loop gets to it.
    if (m_pumpingMessages)
        return;
    m_pumpingMessages = true;
    // The readout first: its new digits and colour reach the screen before the rest of the
    // turn's messages (the main window's strip and lamps, the history's new row) are handled.
    if (m_displayForm && m_displayForm->isVisible())
        QCoreApplication::sendPostedEvents(m_displayForm, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
    m_pumpingMessages = false;
}

} // namespace kv
