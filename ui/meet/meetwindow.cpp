// The Meet window: the start list, the lane and the heat, and what the journals hold of it.
#include "ui/meet/meetwindow.h"

#include "meet/meetreadings.h"
#include "meet/startlistfile.h"
#include "ui/history/historywindow.h"
#include "ui/reports/takeoversheet.h"
#include "ui/reports/takeoversheettext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace kv {

namespace {

// Where a heat is in the meet's order, or none.
std::optional<std::size_t> orderOf(const std::vector<HeatPlace> &heats, const HeatPlace &place)
{
    // A linear scan that matches all three coordinates; the index found is also the heat's row in
    // the combo box, because fillHeats adds one item per heatsInOrder entry in the same order. If
    // two entries matched, the first would win.
    for (std::size_t i = 0; i < heats.size(); ++i) {
        if (heats[i].session == place.session && heats[i].event == place.event
            && heats[i].heat == place.heat)
            return i;
    }
    return std::nullopt;
}

// A missing reading shows as "No reading"; otherwise the cell holds the reading's text followed by
// its verdict title.
QString readingCell(const std::optional<EntryReading> &reading)
{
    if (!reading)
        return QStringLiteral("No reading");
    return readingText(*reading) + QLatin1Char(' ') + verdictTitle(reading->verdict);
}

// Individual entries name the athlete and club, relays their relay name and club; an athlete id
// the start list cannot resolve gives an empty cell rather than a failure.
QString laneEntryText(const StartList &startList, const MeetEntry &entry)
{
    if (!entry.isRelay()) {
        const MeetAthlete *athlete = startList.athlete(entry.athleteId);
        return athlete ? athlete->fullName() + QStringLiteral(", ") + athlete->club : QString();
    }
    return entry.relayName + QStringLiteral(", ") + entry.club;
}

// Each swimmer appears as position and name, joined by three spaces, e.g. "1. A   2. B"; an
// unknown athlete id shows "?" so the order stays readable.
QString swimmersText(const StartList &startList, const MeetEntry &entry)
{
    QStringList names;
    for (const RelaySwimmer &swimmer : entry.swimmers) {
        const MeetAthlete *athlete = startList.athlete(swimmer.athleteId);
        names.push_back(QStringLiteral("%1. %2")
                            .arg(swimmer.position)
                            .arg(athlete ? athlete->fullName() : QStringLiteral("?")));
    }
    return names.join(QStringLiteral("   "));
}

} // namespace

// Qt::Window keeps this a top-level window even with a parent. The constructor builds the widgets,
// wires History's row signals to the refresh timer, then the controls, and ends with showHeat so
// it starts with no heat and the buttons disabled.
MeetWindow::MeetWindow(HistoryWindow &history, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_history(history)
{
    setWindowTitle(QStringLiteral("Meet"));
    resize(DefaultWidth, DefaultHeight);

    // openStartList replaces this prompt with the meet's name, city and file name.
    m_meet = new QLabel(QStringLiteral("No start list: open the meet's .lef or .lxf file."), this);
    m_meet->setAccessibleName(QStringLiteral("Start list"));
    m_meet->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *open = new QPushButton(QStringLiteral("&Open start list..."), this);
    open->setAccessibleName(QStringLiteral("Open a start list"));
    connect(open, &QPushButton::clicked, this, &MeetWindow::chooseStartList);
    auto *top = new QHBoxLayout;
    top->addWidget(m_meet, 1);
    top->addWidget(open);

    m_lane = new QSpinBox(this);
    // The lane number is handed to the follower when one is built and whenever the spin box
    // changes.
    m_lane->setRange(1, 10);
    m_lane->setAccessibleName(QStringLiteral("Lane"));
    auto *laneLabel = new QLabel(QStringLiteral("&Lane"), this);
    laneLabel->setBuddy(m_lane);
    m_heat = new QComboBox(this);
    m_heat->setAccessibleName(QStringLiteral("Heat"));
    m_heat->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto *heatLabel = new QLabel(QStringLiteral("&Heat"), this);
    heatLabel->setBuddy(m_heat);
    m_advances = new QCheckBox(QStringLiteral("Next heat by &itself"), this);
    m_advances->setAccessibleName(QStringLiteral("Next heat by itself"));
    m_advances->setToolTip(
        QStringLiteral("Once the lane has the heat's start or takeovers, the next heat is on"));
    // On by default; the box's state is copied into every new follower and into the current one on
    // each toggle.
    m_advances->setChecked(true);
    auto *choice = new QHBoxLayout;
    choice->addWidget(laneLabel);
    choice->addWidget(m_lane);
    choice->addSpacing(16);
    choice->addWidget(heatLabel);
    choice->addWidget(m_heat, 1);
    choice->addSpacing(16);
    choice->addWidget(m_advances);

    m_heatTitle = new QLabel(this);
    m_heatTitle->setAccessibleName(QStringLiteral("Heat on"));
    QFont bold = m_heatTitle->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_heatTitle->setFont(bold);

    // Four fixed columns to begin with (lane, entry, swimmers, start); showHeat adds one takeover
    // column per leg after the first. Tab key navigation is off so Tab leaves the read-only table.
    m_lanes = new QTableWidget(0, 4, this);
    m_lanes->setAccessibleName(QStringLiteral("Lanes of the heat"));
    m_lanes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lanes->setSelectionMode(QAbstractItemView::NoSelection);
    m_lanes->setTabKeyNavigation(false);
    m_lanes->verticalHeader()->hide();
    m_lanes->horizontalHeader()->setStretchLastSection(true);

    m_progress = new QLabel(this);
    m_progress->setAccessibleName(QStringLiteral("Lane's progress"));
    m_status = new QLabel(this);
    m_status->setAccessibleName(QStringLiteral("Meet status"));
    m_status->setWordWrap(true);

    m_sheet = new QPushButton(QStringLiteral("Takeover &sheet PDF..."), this);
    m_sheet->setAccessibleName(QStringLiteral("Write the heat's takeover sheet as PDF"));
    m_print = new QPushButton(QStringLiteral("&Print sheet..."), this);
    m_print->setAccessibleName(QStringLiteral("Print the heat's takeover sheet"));
    m_lenex = new QPushButton(QStringLiteral("Lenex &results..."), this);
    m_lenex->setAccessibleName(QStringLiteral("Write the meet's results as Lenex"));
    connect(m_sheet, &QPushButton::clicked, this, &MeetWindow::chooseSheetFile);
    connect(m_print, &QPushButton::clicked, this, &MeetWindow::printSheet);
    connect(m_lenex, &QPushButton::clicked, this, &MeetWindow::chooseLenexFile);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_sheet);
    buttons->addWidget(m_print);
    buttons->addWidget(m_lenex);
    buttons->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(choice);
    layout->addWidget(m_heatTitle);
    layout->addWidget(m_lanes, 1);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    // refreshSoon only starts this single-shot timer when it is idle, so the first change starts
    // the 100 ms wait and every change within it is covered by the same showHeat.
    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(100); // many rows at once are one refresh
    connect(m_refresh, &QTimer::timeout, this, &MeetWindow::showHeat);
    // The lane table is read from History's rows, so any insertion, change or reset there
    // schedules a redraw.
    HistoryModel &rows = m_history.model();
    connect(&rows, &QAbstractItemModel::rowsInserted, this, &MeetWindow::refreshSoon);
    connect(&rows, &QAbstractItemModel::dataChanged, this, &MeetWindow::refreshSoon);
    connect(&rows, &QAbstractItemModel::modelReset, this, &MeetWindow::refreshSoon);

    // The follower moves to the new lane before the redraw, so the progress line and the bold row
    // follow the lane; without a start list it only redraws.
    connect(m_lane, &QSpinBox::valueChanged, this, [this](int lane) {
        if (m_follower)
            m_follower->setLane(lane);
        showHeat();
    });
    // activated fires only on a user's choice, not on the setCurrentIndex in showHeat, so syncing
    // the combo box never feeds back into the follower. A follower implies a start list, and the
    // index maps straight into heatsInOrder because fillHeats used that order.
    connect(m_heat, &QComboBox::activated, this, [this](int index) {
        if (!m_follower || index < 0)
            return;
        m_follower->setHeat(m_startList->heatsInOrder()[static_cast<std::size_t>(index)]);
        showHeat();
    });
    // Without a start list the box's state is kept and handed to the next follower in
    // openStartList.
    connect(m_advances, &QCheckBox::toggled, this, [this](bool advances) {
        if (m_follower)
            m_follower->setAdvancesByItself(advances);
    });
    // Page Down and Page Up step through the heats; the platform's Open key opens a start list.
    auto *next = new QShortcut(QKeySequence(Qt::Key_PageDown), this);
    connect(next, &QShortcut::activated, this, [this] { stepHeat(1); });
    auto *previous = new QShortcut(QKeySequence(Qt::Key_PageUp), this);
    connect(previous, &QShortcut::activated, this, [this] { stepHeat(-1); });
    auto *openKey = new QShortcut(QKeySequence::Open, this);
    connect(openKey, &QShortcut::activated, this, &MeetWindow::chooseStartList);

    // The default error box is a modal warning; setErrorBox can replace it.
    m_errorBox = [this](const QString &title, const QString &text) {
        QMessageBox::warning(this, title, text);
    };
    showHeat();
}

MeetWindow::~MeetWindow() = default;

void MeetWindow::toggle()
{
    // close() hides the window, which keeps its start list and follower; showing it raises and
    // activates it so it comes to the front.
    if (isVisible()) {
        close();
        return;
    }
    show();
    raise();
    activateWindow();
}

void MeetWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Every lane's readings come from the journals, read once.
    m_history.startLoading();
    // showHeat skips the table while hidden and refreshSoon ignores changes then, so this call is
    // where the table catches up.
    showHeat();
}

QString MeetWindow::openStartList(const QString &path)
{
    // On either failure the start list, follower and path already in use are left untouched; the
    // error goes to the error box, the status line and the caller.
    LenexRead read = loadStartList(path);
    if (!read.startList) {
        m_errorBox(QStringLiteral("Start list not opened"), read.error);
        say(QStringLiteral("Start list not opened: ") + read.error);
        return read.error;
    }
    // A start list with no heats is refused too, so a follower is never built over an empty meet.
    if (read.startList->heatCount() == 0) {
        const QString error
            = QDir::toNativeSeparators(path) + QStringLiteral(": the start list has no heats");
        m_errorBox(QStringLiteral("Start list not opened"), error);
        say(QStringLiteral("Start list not opened: ") + error);
        return error;
    }
    // Only after both checks are the members replaced; the new follower starts on the current lane
    // and takes the checkbox's state.
    m_startList = std::make_unique<StartList>(std::move(*read.startList));
    m_startListPath = path;
    m_follower = std::make_unique<HeatFollower>(*m_startList, m_lane->value());
    m_follower->setAdvancesByItself(m_advances->isChecked());
    m_meet->setText(QStringLiteral("%1, %2 (%3)")
                        .arg(m_startList->meetName, m_startList->city, QFileInfo(path).fileName()));
    // fillHeats must run before showHeat, which selects the combo item for the follower's heat.
    fillHeats();
    m_history.startLoading();
    showHeat();
    // Events are summed over the sessions: two sessions with 3 and 4 events give "... of 7 events
    // read."
    say(QStringLiteral("%1 heats of %2 events read.")
            .arg(m_startList->heatCount())
            .arg(std::accumulate(
                m_startList->sessions.begin(), m_startList->sessions.end(), std::size_t { 0 },
                [](std::size_t sum, const MeetSession &s) { return sum + s.events.size(); })));
    // Empty means the start list was opened.
    return {};
}

int MeetWindow::lane() const { return m_lane->value(); }

void MeetWindow::setLane(int lane) { m_lane->setValue(lane); }

void MeetWindow::stepHeat(int step)
{
    if (!m_follower)
        return;
    // Only the sign of step counts. At either end of the meet the follower does not move and the
    // status says so; the window is redrawn either way.
    const bool moved = step > 0 ? m_follower->nextHeat() : m_follower->previousHeat();
    if (!moved)
        say(step > 0 ? QStringLiteral("This is the meet's last heat.")
                     : QStringLiteral("This is the meet's first heat."));
    showHeat();
}

QString MeetWindow::heatText() const
{
    if (!m_follower || !m_follower->heat())
        return {};
    const HeatPlace place = *m_follower->heat();
    // Numbers come from the start list, not from positions, e.g. "Event 2, heat 1".
    return QStringLiteral("Event %1, heat %2")
        .arg(m_startList->eventOf(place).number)
        .arg(m_startList->heat(place).number);
}

std::optional<MeasurementLabels> MeetWindow::labelsFor(const HistoryRow &row)
{
    if (!m_follower)
        return std::nullopt;
    // The follower counts the measurement and may move to the next heat; comparing heatText before
    // and after is how such a move is noticed and announced.
    const QString before = heatText();
    const MeetLabels given = m_follower->take(row.kind());
    // Redraws at once so the progress line shows the new count.
    showHeat();
    if (!given.expected)
        say(QStringLiteral("A measurement the heat did not expect of lane %1: kept as extra.")
                .arg(lane()));
    else if (heatText() != before)
        say(QStringLiteral("%1 is complete for lane %2; %3 is on.")
                .arg(before)
                .arg(lane())
                .arg(heatText()));
    // Returns whatever labels the follower gave, whether or not the heat expected the measurement.
    return given.labels;
}

void MeetWindow::fillHeats()
{
    // The combo box's signals are blocked while it is rebuilt, so no handler sees a half-filled
    // list.
    const QSignalBlocker quiet(m_heat);
    m_heat->clear();
    for (const HeatPlace &place : m_startList->heatsInOrder()) {
        const MeetEvent &event = m_startList->eventOf(place);
        // One item per heat in heatsInOrder, e.g. "Session 1 · Event 2, <description> · Heat 3".
        m_heat->addItem(QStringLiteral("Session %1 · Event %2, %3 · Heat %4")
                            .arg(m_startList->sessions[place.session].number)
                            .arg(event.number)
                            .arg(eventDescription(event))
                            .arg(m_startList->heat(place).number));
    }
}

void MeetWindow::refreshSoon()
{
    // Hidden, the window is brought up to date when it shows.
    if (m_startList && isVisible() && !m_refresh->isActive())
        m_refresh->start();
}

std::vector<MeasuredEntry> MeetWindow::readings() const
{
    // Every history row index, 0 to n-1 (5 rows give 0,1,2,3,4), goes to meetReadings, so all
    // lanes of all heats are read. Needs a start list; each caller checks for one first.
    const MeasurementHistory &history = m_history.model().history();
    std::vector<std::size_t> rows(history.size());
    std::iota(rows.begin(), rows.end(), std::size_t { 0 });
    return meetReadings(*m_startList, history, rows);
}

void MeetWindow::showHeat()
{
    // Ready means a start list is followed and the follower has a heat; the three buttons and the
    // heat choice work only then.
    const bool ready = m_follower && m_follower->heat();
    m_sheet->setEnabled(ready);
    m_print->setEnabled(ready);
    m_lenex->setEnabled(ready);
    m_heat->setEnabled(ready);
    if (!ready) {
        m_heatTitle->setText(QStringLiteral("No heat: no start list"));
        m_lanes->setRowCount(0);
        m_progress->clear();
        return;
    }
    const HeatPlace place = *m_follower->heat();
    const std::vector<HeatPlace> heats = m_startList->heatsInOrder();
    // A heat not found leaves the combo box where it was.
    if (const auto order = orderOf(heats, place))
        m_heat->setCurrentIndex(static_cast<int>(*order));
    const MeetEvent &event = m_startList->eventOf(place);
    const MeetHeat &heat = m_startList->heat(place);
    const MeetSession &session = m_startList->sessions[place.session];
    // e.g. "Event 2: <description> — heat 1 of 3 — session 1, <date>"; the date part is left out
    // when the session has none.
    m_heatTitle->setText(
        QStringLiteral("Event %1: %2 — heat %3 of %4 — session %5%6")
            .arg(event.number)
            .arg(eventDescription(event))
            .arg(heat.number)
            .arg(event.heats.size())
            .arg(session.number)
            .arg(session.date.isEmpty() ? QString() : QStringLiteral(", ") + session.date));
    // The progress line is updated before the visibility check, so it is current even when the
    // table is not.
    showProgress();
    // The lanes' readings take a pass over the whole history: only for a window that shows
    // them, not for each measurement of a hidden one.
    if (!isVisible())
        return;

    // Columns: lane, entry, swimmers, the start, then a takeover per swimmer after the first.
    QStringList headers { QStringLiteral("Lane"), QStringLiteral("Team or athlete"),
                          QStringLiteral("Swimmers in order"), QStringLiteral("Start") };
    // relayCount 4 adds Takeover 2, 3 and 4 for seven columns; 1 or less leaves the four base
    // columns.
    for (int leg = 2; leg <= event.relayCount; ++leg)
        headers.push_back(QStringLiteral("Takeover %1").arg(leg));
    m_lanes->setColumnCount(static_cast<int>(headers.size()));
    m_lanes->setHorizontalHeaderLabels(headers);
    // One row per entry, in the heat's entry order.
    m_lanes->setRowCount(static_cast<int>(heat.entries.size()));

    const std::vector<MeasuredEntry> measured = readings();
    // Each entry is matched to a measured entry by event id, heat id and lane; the first match is
    // used.
    for (std::size_t r = 0; r < heat.entries.size(); ++r) {
        const MeetEntry &entry = m_startList->entries[heat.entries[r]];
        const auto reading
            = std::find_if(measured.begin(), measured.end(), [&](const MeasuredEntry &m) {
                  return m.eventId == entry.eventId && m.heatId == entry.heatId
                      && m.lane == entry.lane;
              });
        // Without a match every reading cell of the row shows "No reading".
        const MeasuredEntry *found = reading == measured.end() ? nullptr : &*reading;
        QStringList cells { QString::number(entry.lane), laneEntryText(*m_startList, entry),
                            entry.isRelay() ? swimmersText(*m_startList, entry) : QString(),
                            readingCell(found ? found->start : std::nullopt) };
        for (int leg = 2; leg <= event.relayCount; ++leg) {
            std::optional<EntryReading> takeover;
            if (found) {
                // Takeovers are keyed by leg number; a missing leg shows "No reading".
                if (const auto it = found->takeovers.find(leg); it != found->takeovers.end())
                    takeover = it->second;
            }
            cells.push_back(readingCell(takeover));
        }
        const bool followed = entry.lane == lane();
        // Every cell gets a new item on each redraw; setItem hands the item to the table, which
        // owns it.
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            QFont font = item->font();
            font.setBold(followed); // the lane this controller watches
            item->setFont(font);
            m_lanes->setItem(static_cast<int>(r), c, item);
        }
    }
    m_lanes->resizeColumnsToContents();
}

void MeetWindow::showProgress()
{
    // Called only from showHeat after its ready check, so the follower has a heat here.
    const HeatPlace place = *m_follower->heat();
    const MeetEvent &event = m_startList->eventOf(place);
    // An individual event has relayCount 1 and so 0 takeovers, which selects the start-only branch
    // below.
    const int takeovers = event.relayCount - 1;
    const MeetEntry *entry = m_follower->entry();
    if (!entry) {
        m_progress->setText(
            QStringLiteral("Lane %1 has no entry in this heat: its measurements are kept as extra.")
                .arg(lane()));
    } else if (takeovers > 0) {
        // e.g. a relay of four in lane 3: "Lane 3: start 1 of 1, takeovers 2 of 3." A relay's
        // start is always counted as a StartReaction.
        m_progress->setText(QStringLiteral("Lane %1: start %2 of 1, takeovers %3 of %4.")
                                .arg(lane())
                                .arg(m_follower->taken(MeasurementKind::StartReaction))
                                .arg(m_follower->taken(MeasurementKind::RelayTakeover))
                                .arg(takeovers));
    } else {
        // Only individual events look at backstroke, which counts a different kind of start.
        const MeasurementKind start = event.isBackstroke() ? MeasurementKind::BackstrokeStart
                                                           : MeasurementKind::StartReaction;
        m_progress->setText(
            QStringLiteral("Lane %1: start %2 of 1.").arg(lane()).arg(m_follower->taken(start)));
    }
}

MeetColumns MeetWindow::meetColumns(const MeasurementLabels &labels) const
{
    // The start list gives a function from labels to columns, applied here to these labels.
    return m_startList ? meetColumnsOf(*m_startList)(labels) : MeetColumns {};
}

QString MeetWindow::exportTakeoverSheet(const QString &path) const
{
    // Same ready test as showHeat.
    if (!m_follower || !m_follower->heat())
        return QStringLiteral("no start list");
    const HeatPlace place = *m_follower->heat();
    const QString date = m_startList->sessions[place.session].date;
    // kv:: picks the free function, not this member of the same name. An empty session date is
    // replaced by today's ISO date, e.g. "2024-05-01" style YYYY-MM-DD.
    return kv::exportTakeoverSheet(path, *m_startList, place, readings(),
                                   date.isEmpty() ? QDate::currentDate().toString(Qt::ISODate)
                                                  : date);
}

QString MeetWindow::exportLenexResults(const QString &path) const
{
    if (!m_startList)
        return QStringLiteral("no start list");
    // The writer's message is turned into a QString; empty means the file was written.
    return QString::fromStdString(
        writeLenexFile(path.toStdString(), writeLenexResults(*m_startList, readings())));
}

void MeetWindow::chooseStartList()
{
    // The dialog opens in the folder of the last start list opened; openStartList reports any
    // failure itself.
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open start list"), QFileInfo(m_startListPath).path(),
        QStringLiteral("Lenex start lists (*.lef *.lxf);;All files (*)"));
    if (!path.isEmpty())
        openStartList(path);
}

void MeetWindow::chooseSheetFile()
{
    // The suggested name comes from heatText: "Event 2, heat 1" becomes "event 2, heat 1", then
    // "event 2-heat 1", then "takeover-sheet-event-2-heat-1.pdf".
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Takeover sheet"),
        QStringLiteral("takeover-sheet-%1.pdf")
            .arg(heatText()
                     .toLower()
                     .replace(QStringLiteral(", "), QStringLiteral("-"))
                     .replace(QLatin1Char(' '), QLatin1Char('-'))),
        QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // The outcome goes to the status line only, with no error box.
    const QString error = exportTakeoverSheet(path);
    say(error.isEmpty()
            ? QStringLiteral("Takeover sheet written: ") + QDir::toNativeSeparators(path)
            : QStringLiteral("Takeover sheet not written: ") + error);
}

void MeetWindow::chooseLenexFile()
{
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Lenex results"), QStringLiteral("results.lxf"),
        QStringLiteral("Lenex archive (*.lxf);;Lenex document (*.lef)"));
    if (path.isEmpty())
        return;
    // As with the sheet, success or the reason goes to the status line only.
    const QString error = exportLenexResults(path);
    say(error.isEmpty() ? QStringLiteral("Lenex results written: ") + QDir::toNativeSeparators(path)
                        : QStringLiteral("Lenex results not written: ") + error);
}

void MeetWindow::printSheet()
{
    // Without a heat there is nothing to print, and no print dialog is shown.
    if (!m_follower || !m_follower->heat())
        return;
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Print takeover sheet"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const HeatPlace place = *m_follower->heat();
    // The session's date is passed unchanged, even when empty, unlike exportTakeoverSheet, which
    // falls back to today.
    const bool printed = paintTakeoverSheet(printer, *m_startList, place, readings(),
                                            m_startList->sessions[place.session].date);
    say(printed ? QStringLiteral("Takeover sheet sent to the printer")
                : QStringLiteral("Not printed: the printer cannot be used"));
}

// The status line holds only the latest message.
void MeetWindow::say(const QString &text) { m_status->setText(text); }

} // namespace kv
