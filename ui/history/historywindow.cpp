// The History window: next labels, filters, the table, evidence, summary and exports.
#include "ui/history/historywindow.h"

#include "storage/historycsv.h"
#include "storage/nextlabelsfile.h"
#include "storage/sessionjournal.h"
#include "ui/history/historysummary.h"
#include "ui/reports/heatreport.h"
#include "ui/timeline/timelinechart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

namespace {

// A date edit at this date means "no limit".
const QDate AnyDay(2000, 1, 1);

std::optional<std::int32_t> dayOf(const QDate &date)
{
    // AnyDay and any earlier date mean no limit; every later date becomes its day number.
    if (date <= AnyDay)
        return std::nullopt;
    return dayNumber(date.year(), date.month(), date.day());
}

QDateEdit *makeDateEdit(QWidget *parent, const QString &name)
{
    auto *edit = new QDateEdit(parent);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // AnyDay is also the lowest date the edit accepts, so at that value the edit shows the special
    // text "any day", and dayOf maps it to no limit.
    edit->setMinimumDate(AnyDay);
    edit->setSpecialValueText(QStringLiteral("any day"));
    // Each edit starts at AnyDay, so at first no day filter applies.
    edit->setDate(AnyDay);
    edit->setCalendarPopup(true);
    edit->setAccessibleName(name);
    // The text field inside takes the keys, so a screen reader names it too.
    if (auto *text = edit->findChild<QLineEdit *>())
        text->setAccessibleName(name);
    return edit;
}

} // namespace

HistoryWindow::HistoryWindow(QString journalDirectory, HistoryModel::LabelSink labelSink,
                             QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_directory(std::move(journalDirectory))
    , m_model(new HistoryModel(this))
    , m_filterModel(new HistoryFilterModel(*m_model, this))
{
    setWindowTitle(QStringLiteral("History"));
    // Label edits made in the table reach this sink through the model.
    m_model->setLabelSink(std::move(labelSink));

    m_table = new QTableView(this);
    m_table->setModel(m_filterModel);
    m_table->setAccessibleName(QStringLiteral("Measurements"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table, so every control is reached from the keyboard; F2 or typing
    // edits a label cell.
    m_table->setTabKeyNavigation(false);
    m_table->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                             | QAbstractItemView::DoubleClicked);
    m_table->verticalHeader()->hide();
    // Rows are the font's height plus 6 pixels tall.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // One width for each of the 13 columns, in Column order.
    const int widths[HistoryModel::ColumnCount]
        = { 90, 96, 120, 64, 64, 84, 64, 120, 48, 48, 40, 120, 120 };
    for (int c = 0; c < HistoryModel::ColumnCount; ++c)
        m_table->setColumnWidth(c, widths[c]);

    m_chart = new TimelineChart(this);
    m_chart->setAccessibleName(QStringLiteral("Evidence timeline"));
    m_summary = new HistorySummary(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setAccessibleName(QStringLiteral("Evidence and summary"));
    m_tabs->addTab(m_chart, QStringLiteral("Evide&nce"));
    m_tabs->addTab(m_summary, QStringLiteral("Coach s&ummary"));

    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_table);
    split->addWidget(m_tabs);
    // The table gets three parts of the height to the tabs' two, and neither side can be collapsed
    // to nothing.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);

    m_status = new QLabel(QStringLiteral("The journal has not been read yet."), this);
    m_status->setAccessibleName(QStringLiteral("History status"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *column = new QVBoxLayout(this);
    column->addWidget(buildNextLabels());
    column->addWidget(buildFilters());
    column->addWidget(split, 1);
    column->addWidget(buildButtons());
    column->addWidget(m_status);

    // A single-shot 250 ms timer gathers a burst of inserted rows, edits and filter changes into
    // one summary recount; refreshSummarySoon only starts it when it is idle.
    m_summaryTimer = new QTimer(this);
    m_summaryTimer->setSingleShot(true);
    m_summaryTimer->setInterval(250);
    connect(m_summaryTimer, &QTimer::timeout, this,
            [this] { m_summary->setRows(m_model->history(), m_filterModel->shownRows()); });
    // refreshSummarySoon does nothing while another tab is current, so switching to the summary
    // tab is what catches up with changes made meanwhile.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { refreshSummarySoon(); });
    connect(m_filterModel, &QAbstractItemModel::rowsInserted, this,
            [this] { refreshSummarySoon(); });
    connect(m_filterModel, &QAbstractItemModel::dataChanged, this,
            [this] { refreshSummarySoon(); });
    m_batchTimer = new QTimer(this);
    m_batchTimer->setSingleShot(true);
    // A zero-interval single-shot timer runs takeWaitingBatches once the events already queued
    // have been handled.
    m_batchTimer->setInterval(0);
    connect(m_batchTimer, &QTimer::timeout, this, [this] { takeWaitingBatches(); });
    m_replayer = new EvidenceReplayer(this);
    connect(m_replayer, &EvidenceReplayer::replayed, this, &HistoryWindow::evidenceReplayed);
    // Each new current row starts a replay of its evidence.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showEvidence(); });

    // Called once here so the proxy holds the starting filter and the status line shows counts.
    applyFilters();
    resize(DefaultWidth, DefaultHeight);
}

HistoryWindow::~HistoryWindow()
{
    // The journal's writer and the reading thread stop reporting before the window goes.
    if (m_journal)
        m_journal->setWrittenListener({});
    m_loader.reset();
    // Next labels typed a moment ago are kept too.
    if (m_nextLabelsTimer && m_nextLabelsTimer->isActive())
        saveNextLabels();
}

void HistoryWindow::followJournal(SessionJournal &journal)
{
    m_journal = &journal;
    // The listener is removed again in the destructor; until then each report is queued to this
    // window's thread.
    journal.setWrittenListener([this](std::uint64_t writtenBelow) {
        // From the journal's writer thread.
        QMetaObject::invokeMethod(
            this, [this, writtenBelow] { journalWritten(writtenBelow); }, Qt::QueuedConnection);
    });
}

QWidget *HistoryWindow::buildNextLabels()
{
    auto *box = new QWidget(this);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(QStringLiteral("Next labels:"), box);
    grid->addWidget(title, 0, 0);
    // Indexed by the field's enum value below, so the order must follow LabelField's values.
    const char *const mnemonics[] = { "E&vent", "&Heat", "&Lane", "Le&g", "&Athlete", "N&ote" };
    int at = 1;
    for (const LabelField field : AllLabelFields) {
        auto *edit = new QLineEdit(box);
        const QString name = QString::fromLatin1(labelFieldTitle(field));
        edit->setAccessibleName(QStringLiteral("Next %1").arg(name.toLower()));
        edit->setToolTip(field == LabelField::Leg
                             ? QStringLiteral("Counts 1 to 4 by itself, then 1 for the next heat")
                             : QStringLiteral("Given to each new measurement as it arrives"));
        // Column 0 holds the title; each field takes the next two columns, its label then its
        // edit.
        auto *label = new QLabel(QString::fromLatin1(mnemonics[static_cast<int>(field)]), box);
        label->setBuddy(edit);
        grid->addWidget(label, 0, at++);
        grid->addWidget(edit, 0, at++);
        const bool narrow
            = field == LabelField::Heat || field == LabelField::Lane || field == LabelField::Leg;
        // The stretch goes on the edit's column, at - 1: Heat, Lane and Leg get 1, the others 3.
        grid->setColumnStretch(at - 1, narrow ? 1 : 3);
        // Stored by field value, which is how nextLabel() finds each edit.
        m_next[static_cast<std::size_t>(field)] = edit;
    }
    return box;
}

QWidget *HistoryWindow::buildFilters()
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    m_from = makeDateEdit(box, QStringLiteral("From day"));
    m_to = makeDateEdit(box, QStringLiteral("To day"));
    m_kind = new QComboBox(box);
    m_kind->setAccessibleName(QStringLiteral("Measurement kind"));
    // Item data -1 means no kind filter; applyFilters only filters on values of 0 or more.
    m_kind->addItem(QStringLiteral("All measurements"), -1);
    for (const MeasurementKind kind : AllMeasurementKinds)
        m_kind->addItem(QString::fromLatin1(measurementKindName(kind)), static_cast<int>(kind));
    m_verdict = new QComboBox(box);
    m_verdict->setAccessibleName(QStringLiteral("Verdict"));
    m_verdict->addItem(QStringLiteral("All verdicts"), -1);
    m_verdict->addItem(QStringLiteral("Acceptable"), static_cast<int>(Verdict::Acceptable));
    m_verdict->addItem(QStringLiteral("Early"), static_cast<int>(Verdict::Early));
    m_showIgnored = new QCheckBox(QStringLiteral("Show &ignored"), box);
    m_showIgnored->setAccessibleName(QStringLiteral("Show ignored"));
    m_search = new QLineEdit(box);
    m_search->setAccessibleName(QStringLiteral("Search labels"));
    m_search->setPlaceholderText(QStringLiteral("Search labels"));

    const auto labelled = [&](const QString &text, QWidget *buddy) {
        auto *label = new QLabel(text, box);
        label->setBuddy(buddy);
        row->addWidget(label);
        row->addWidget(buddy);
    };
    labelled(QStringLiteral("&From"), m_from);
    labelled(QStringLiteral("&To"), m_to);
    labelled(QStringLiteral("&Measurement"), m_kind);
    labelled(QStringLiteral("Ver&dict"), m_verdict);
    row->addWidget(m_showIgnored);
    labelled(QStringLiteral("&Search"), m_search);
    row->setStretchFactor(m_search, 1);

    // Every change re-filters at once; there is no delay as there is for the summary.
    connect(m_from, &QDateEdit::dateChanged, this, [this] { applyFilters(); });
    connect(m_to, &QDateEdit::dateChanged, this, [this] { applyFilters(); });
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] { applyFilters(); });
    connect(m_verdict, &QComboBox::currentIndexChanged, this, [this] { applyFilters(); });
    connect(m_showIgnored, &QCheckBox::toggled, this, [this] { applyFilters(); });
    connect(m_search, &QLineEdit::textChanged, this, [this] { applyFilters(); });
    return box;
}

QWidget *HistoryWindow::buildButtons()
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    m_exportCsv = new QPushButton(QStringLiteral("Export &CSV..."), box);
    m_exportPdf = new QPushButton(QStringLiteral("Export &PDF..."), box);
    m_print = new QPushButton(QStringLiteral("P&rint..."), box);
    m_exportCsv->setAccessibleName(QStringLiteral("Export the shown rows as CSV"));
    m_exportPdf->setAccessibleName(QStringLiteral("Export the shown rows as a PDF heat report"));
    m_print->setAccessibleName(QStringLiteral("Print the heat report"));
    m_exportStatus = new QLabel(box);
    m_exportStatus->setAccessibleName(QStringLiteral("Export status"));
    m_exportStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_exportCsv);
    row->addWidget(m_exportPdf);
    row->addWidget(m_print);
    row->addWidget(m_exportStatus, 1);
    connect(m_exportCsv, &QPushButton::clicked, this, [this] { chooseCsvFile(); });
    connect(m_exportPdf, &QPushButton::clicked, this, [this] { choosePdfFile(); });
    connect(m_print, &QPushButton::clicked, this, [this] { printReport(); });
    return box;
}

void HistoryWindow::showHistory()
{
    show();
    raise();
    activateWindow();
}

void HistoryWindow::toggle()
{
    // A visible window is closed, a hidden one shown and brought to the front.
    if (isVisible())
        close();
    else
        showHistory();
}

void HistoryWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Its icon is looked up in the desktop's icon theme, which no other window of the start
    // needs: done on the first showing rather than before the main window's first frame.
    if (!m_search->isClearButtonEnabled()) {
        m_search->setClearButtonEnabled(true);
        if (auto *clear = m_search->findChild<QToolButton *>())
            clear->setAccessibleName(QStringLiteral("Clear the search"));
    }
    // Called on each showing; startLoading returns at once after the first.
    startLoading();
    // The table takes the focus only while no row is current.
    if (!m_table->currentIndex().isValid())
        m_table->setFocus();
}

void HistoryWindow::startLoading()
{
    // Reading is started once: not while the reader runs, not while its summary waits for queued
    // batches, and not after loading completed.
    if (m_loader || m_readSummary || m_loaded)
        return;
    m_status->setText(
        QStringLiteral("Reading the journal in %1 ...").arg(QDir::toNativeSeparators(m_directory)));
    HistoryLoadOptions options;
    options.newestRowsFirst = true; // a long day shows its newest rows before it is read whole
    m_loader = std::make_unique<HistoryLoader>(
        m_directory.toStdString(), options,
        [this](HistoryBatch &&batch) {
            // From the reading thread: the rows cross to the window thread by value.
            auto shared = std::make_shared<HistoryBatch>(std::move(batch));
            QMetaObject::invokeMethod(
                this, [this, shared] { receiveBatch(std::move(*shared)); }, Qt::QueuedConnection);
        },
        [this](const HistoryLoadSummary &summary) {
            QMetaObject::invokeMethod(
                this, [this, summary] { finishLoading(summary); }, Qt::QueuedConnection);
        });
}

void HistoryWindow::receiveBatch(HistoryBatch &&batch)
{
    m_waitingBatches.push_back(std::move(batch));
    // The timer starts only when idle, so batches that arrive together are drained by one run.
    if (!m_batchTimer->isActive())
        m_batchTimer->start();
}

void HistoryWindow::takeWaitingBatches()
{
    // A few milliseconds of rows at a time; the timer comes back once other events have had
    // their turn.
    constexpr qint64 TurnMs = 8;
    QElapsedTimer turn;
    turn.start();
    // The check comes before each batch, so a turn always takes at least one batch, and a single
    // large batch can run past 8 ms.
    while (!m_waitingBatches.empty() && turn.elapsed() < TurnMs) {
        HistoryBatch batch = std::move(m_waitingBatches.front());
        m_waitingBatches.pop_front();
        // When the model was empty before this batch, its top shown row becomes current so
        // evidence appears, unless a row is current already.
        const bool first = m_model->rowCount() == 0;
        m_model->appendBatch(std::move(batch));
        if (first && m_filterModel->rowCount() > 0 && !m_table->currentIndex().isValid())
            m_table->setCurrentIndex(m_filterModel->index(0, 0));
    }
    if (!m_waitingBatches.empty()) {
        // Rows remain: another turn follows after the events waiting meanwhile.
        m_batchTimer->start();
    } else if (m_readSummary) {
        completeLoading();
        // Loading is complete once the reader has finished and the queue is empty;
        // completeLoading() updates the status itself, hence the return.
        return;
    }
    showStatus();
}

void HistoryWindow::finishLoading(const HistoryLoadSummary &summary)
{
    m_loader.reset();
    // The summary waits in m_readSummary while batches are still queued; takeWaitingBatches
    // completes loading after the last of them.
    m_readSummary = summary;
    if (m_waitingBatches.empty())
        completeLoading();
}

void HistoryWindow::completeLoading()
{
    // m_loaded stops startLoading for good, and a set m_loadSummary switches showStatus to its
    // full text.
    m_loaded = true;
    m_loadSummary = std::move(m_readSummary);
    // A moved-from optional still holds a value, so it is reset explicitly; startLoading's guard
    // checks it.
    m_readSummary.reset();
    showStatus();
    refreshSummarySoon();
    emit loaded();
}

void HistoryWindow::showStatus()
{
    // For example "12 of 40 measurements shown": filtered rows, then all rows.
    QString text = QStringLiteral("%1 of %2 measurements shown")
                       .arg(m_filterModel->rowCount())
                       .arg(m_model->rowCount());
    if (!m_loadSummary) {
        m_status->setText(text + QStringLiteral("; reading the journal ..."));
        return;
    }
    text += QStringLiteral("; %1 journal days read").arg(m_loadSummary->files);
    // One skipped line gets the singular wording.
    text += m_loadSummary->skipped == 1
        ? QStringLiteral("; 1 line skipped (torn or unreadable)")
        : QStringLiteral("; %1 lines skipped (torn or unreadable)").arg(m_loadSummary->skipped);
    // Only the first unreadable file is named.
    if (!m_loadSummary->unreadable.empty())
        text += QStringLiteral("; cannot read %1")
                    .arg(QString::fromStdString(m_loadSummary->unreadable.front()));
    m_status->setText(text);
}

void HistoryWindow::applyFilters()
{
    HistoryFilter filter;
    filter.firstDay = dayOf(m_from->date());
    filter.lastDay = dayOf(m_to->date());
    // Item data -1 (all) leaves the filter unset; 0 and above are cast back to the enum.
    if (const int kind = m_kind->currentData().toInt(); kind >= 0)
        filter.kind = static_cast<MeasurementKind>(kind);
    if (const int verdict = m_verdict->currentData().toInt(); verdict >= 0)
        filter.verdict = static_cast<Verdict>(verdict);
    filter.showIgnored = m_showIgnored->isChecked();
    // Surrounding spaces are trimmed from the search text.
    filter.labelText = m_search->text().trimmed().toStdString();
    m_filterModel->setFilter(filter);
    refreshSummarySoon();
    showStatus();
}

void HistoryWindow::refreshSummarySoon()
{
    // Only while the summary tab is current; otherwise the tab change refreshes it.
    if (m_tabs->currentWidget() == m_summary && !m_summaryTimer->isActive())
        m_summaryTimer->start();
}

void HistoryWindow::showEvidence()
{
    // Never another row's evidence under this one, not even while its own is replayed.
    m_chart->setMeasurement(std::nullopt);
    const QModelIndex current = m_table->currentIndex();
    if (!current.isValid()) {
        // No current row: the pending evidence is dropped and the replayer cancelled, so a late
        // result cannot draw.
        m_evidence.reset();
        m_replayer->cancel();
        return;
    }
    // The proxy row is mapped to the history index.
    const auto at = static_cast<std::size_t>(m_filterModel->mapToSource(current).row());
    const MeasurementHistory &history = m_model->history();
    const HistoryRow &row = history.row(at);
    m_evidence.emplace();
    m_evidence->path = history.filePath(row.file);
    m_evidence->key = row.key;
    // The journal's next sequence when the row was chosen; without a journal it is 0, which never
    // triggers the wait in evidenceReplayed.
    m_evidence->queuedBelow = m_journal ? m_journal->nextSequence() : 0;
    requestEvidence();
}

void HistoryWindow::requestEvidence()
{
    m_evidence->waitingForJournal = false;
    // How far the journal had written when this read was asked for; a miss below queuedBelow may
    // only mean the line was not yet in the file.
    m_evidence->writtenBelowWhenRead = m_journalWrittenBelow;
    // The new request supersedes any earlier one, whose result then never arrives.
    m_evidence->request = m_replayer->request(m_evidence->path, m_evidence->key);
}

void HistoryWindow::evidenceReplayed(std::uint64_t request,
                                     std::optional<ExchangeMeasurement> measurement)
{
    // Results for a request that is no longer current are ignored.
    if (!m_evidence || request != m_evidence->request)
        return;
    // A measurement that has just come may not be in its file yet: once the journal has
    // written it, the file is read again.
    if (!measurement && m_evidence->writtenBelowWhenRead < m_evidence->queuedBelow) {
        m_evidence->waitingForJournal = true;
        if (m_journalWrittenBelow >= m_evidence->queuedBelow)
            requestEvidence();
        return;
    }
    // Either the measurement or none is shown; none clears the chart.
    m_chart->setMeasurement(std::move(measurement));
}

void HistoryWindow::journalWritten(std::uint64_t writtenBelow)
{
    // The greatest value seen so far is kept, so a report arriving out of order cannot lower it.
    m_journalWrittenBelow = std::max(m_journalWrittenBelow, writtenBelow);
    if (m_evidence && m_evidence->waitingForJournal
        && m_journalWrittenBelow >= m_evidence->queuedBelow)
        requestEvidence();
}

void HistoryWindow::addJournalLine(const std::string &line)
{
    std::optional<JournalDifferential> differential;
    JournalParser parser(kindBit(JournalRecordKind::Differential));
    // Only differential records are parsed; nothing is added unless readDifferential gives a
    // value.
    parser.parse(line, [&](const JournalRecord &record) {
        differential = readDifferential(record);
        return differential.has_value();
    });
    if (!differential)
        return;
    // The row's file path comes from the differential's wall time and the journal's lane, 0
    // without a journal.
    const std::string file = (QDir(m_directory)
                                  .filePath(QString::fromStdString(journalFileName(
                                      differential->wall, m_journal ? m_journal->lane() : 0))))
                                 .toStdString();
    // With nothing chosen, or the newest row chosen, the window follows the newest
    // measurement; a row chosen further down stays chosen.
    const QModelIndex current = m_table->currentIndex();
    // Decided before the insert, which moves every row down by one.
    const bool following = !current.isValid() || current.row() == 0;
    // A measurement already in the history stops here, with no labels and no new current row.
    if (m_model->prependNew(historyRowOf(*differential, 0), file, {}) != 0)
        return;
    const QModelIndex newest = m_filterModel->index(0, std::max(0, current.column()));
    // The new top row becomes current only when it passed the filter, that is when proxy row 0
    // maps to history row 0; the current column is kept.
    if (following && newest.isValid() && m_filterModel->mapToSource(newest).row() == 0)
        m_table->setCurrentIndex(newest);
    // Meet labels, when given, win: the typed next labels are neither used nor advanced.
    if (differential->shown && m_meetLabels) {
        if (const std::optional<MeasurementLabels> meet = m_meetLabels(m_model->history().row(0))) {
            m_model->setLabels(0, *meet);
            showStatus();
            return;
        }
    }
    // Only shown measurements get the next labels, and only when some are typed.
    if (differential->shown) {
        const MeasurementLabels next = typedNextLabels();
        if (!next.empty()) {
            m_model->setLabels(0, next);
            // Of the advanced labels only Heat and Leg are copied back into the edits; the others
            // stay as typed.
            const MeasurementLabels after = nextLabels(next);
            nextLabel(LabelField::Heat)->setText(QString::fromStdString(after[LabelField::Heat]));
            nextLabel(LabelField::Leg)->setText(QString::fromStdString(after[LabelField::Leg]));
            // Saved at once, because setText does not emit textEdited and so never starts the save
            // timer.
            saveNextLabels();
        }
    }
    showStatus();
}

MeasurementLabels HistoryWindow::typedNextLabels() const
{
    MeasurementLabels next;
    for (const LabelField field : AllLabelFields)
        next[field] = nextLabel(field)->text().trimmed().toStdString();
    return next;
}

void HistoryWindow::keepNextLabelsIn(const QString &path)
{
    m_nextLabelsPath = path;
    const MeasurementLabels kept = readNextLabels(path.toStdString());
    // The edits are filled from the file's labels before any save can run.
    for (const LabelField field : AllLabelFields)
        nextLabel(field)->setText(QString::fromStdString(kept[field]));
    // The timer and connections are made once; a later call only changes the path and reloads the
    // edits.
    if (!m_nextLabelsTimer) {
        // A moment after the last key, rather than a file written for each one.
        m_nextLabelsTimer = new QTimer(this);
        m_nextLabelsTimer->setSingleShot(true);
        m_nextLabelsTimer->setInterval(500);
        connect(m_nextLabelsTimer, &QTimer::timeout, this, &HistoryWindow::saveNextLabels);
        for (QLineEdit *edit : m_next)
            connect(edit, &QLineEdit::textEdited, m_nextLabelsTimer, qOverload<>(&QTimer::start));
    }
}

void HistoryWindow::saveNextLabels()
{
    // Stopping the timer keeps a pending save from writing the same labels again.
    if (m_nextLabelsTimer)
        m_nextLabelsTimer->stop();
    // With no path set, nothing is written.
    if (m_nextLabelsPath.isEmpty())
        return;
    const std::string problem
        = kv::saveNextLabels(m_nextLabelsPath.toStdString(), typedNextLabels());
    // A failure is shown in the export status line; an empty result means the labels were written.
    if (!problem.empty())
        m_exportStatus->setText(QStringLiteral("Next labels not kept: ")
                                + QString::fromStdString(problem));
}

QString HistoryWindow::exportCsv(const QString &path) const
{
    // Only the filtered rows are written, in shown order; an empty result means success.
    return QString::fromStdString(writeHistoryCsv(path.toStdString(), m_model->history(),
                                                  m_filterModel->shownRows(), m_meetColumns));
}

QString HistoryWindow::exportPdf(const QString &path) const
{
    // The heat report covers the filtered rows, as the CSV does.
    return writeHeatReportPdf(path,
                              heatReportEntries(m_model->history(), m_filterModel->shownRows()));
}

void HistoryWindow::exportCsvTo(const QString &path)
{
    showExportResult(QStringLiteral("CSV"), path, exportCsv(path));
}

void HistoryWindow::exportPdfTo(const QString &path)
{
    showExportResult(QStringLiteral("PDF"), path, exportPdf(path));
}

void HistoryWindow::chooseCsvFile()
{
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export CSV"), QDir::home().filePath(QStringLiteral("history.csv")),
        QStringLiteral("CSV files (*.csv)"));
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty())
        exportCsvTo(path);
}

void HistoryWindow::choosePdfFile()
{
    const QString path
        = QFileDialog::getSaveFileName(this, QStringLiteral("Export PDF heat report"),
                                       QDir::home().filePath(QStringLiteral("heat-report.pdf")),
                                       QStringLiteral("PDF files (*.pdf)"));
    if (!path.isEmpty())
        exportPdfTo(path);
}

void HistoryWindow::printReport()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Print heat report"));
    // A cancelled print dialog prints nothing and leaves the status as it was.
    if (dialog.exec() != QDialog::Accepted)
        return;
    const bool printed = paintHeatReport(
        printer, heatReportEntries(m_model->history(), m_filterModel->shownRows()));
    m_exportStatus->setText(printed ? QStringLiteral("Heat report sent to the printer")
                                    : QStringLiteral("Not printed: the printer cannot be used"));
}

void HistoryWindow::showExportResult(const QString &what, const QString &path, const QString &error)
{
    // An empty error means the file was written, and its path is shown in native form.
    m_exportStatus->setText(
        error.isEmpty() ? QStringLiteral("%1 written: %2").arg(what, QDir::toNativeSeparators(path))
                        : QStringLiteral("%1 not written: %2").arg(what, error));
}

} // namespace kv
