// The History window: every measurement of every journal day, findable by its labels,
// with its evidence, the coach's summary and the exports.
#pragma once

#include "storage/historycsv.h"
#include "storage/historyloader.h"
#include "storage/measurementid.h"
#include "ui/history/evidencereplayer.h"
#include "ui/history/historymodel.h"

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;

namespace kv {

class HistorySummary;
class SessionJournal;
class TimelineChart;

// A top-level window; closing it only hides it. It reads the journal folder when first
// shown (or when startLoading() is called), streaming the rows in newest day first, and
// takes new measurements at the top as the journal's listener hands them over. Labels are
// written through the label sink as label records. The evidence of the chosen row is
// replayed from its day file on a thread of its own. Window thread only.
class HistoryWindow final : public QWidget
{
    Q_OBJECT
public:
    HistoryWindow(QString journalDirectory, HistoryModel::LabelSink labelSink,
                  QWidget *parent = nullptr);
    ~HistoryWindow() override;

    // Shows the window and brings it to the front.
    void showHistory();
    // Hides a visible window, shows a hidden one.
    void toggle();
    // Starts reading the journal folder, once.
    void startLoading();
    bool isLoaded() const { return m_loaded; }

    // Follows what the journal has written, so the evidence of a measurement that has just
    // come is shown once it is in its file. The journal must outlive the window.
    void followJournal(SessionJournal &journal);

    // A differential line as the journal will write it. A shown measurement gets the meet's
    // labels when the label source gives them, else the next labels (when any are set), and
    // the leg counts on.
    void addJournalLine(const std::string &line);

    // Where a new shown measurement's labels come from while the program follows the meet;
    // none (or no source) leaves it to the Next labels.
    using MeetLabelSource = std::function<std::optional<MeasurementLabels>(const HistoryRow &row)>;
    void setMeetLabelSource(MeetLabelSource source) { m_meetLabels = std::move(source); }

    // The file the Next labels are kept in, so that they outlive the program: read now, and
    // written a moment after each change and when the window goes.
    void keepNextLabelsIn(const QString &path);

    // Fills the CSV export's meet columns (the athlete's id and club) while a start list is open.
    void setMeetColumns(MeetColumnsOf meet) { m_meetColumns = std::move(meet); }

    // The rows the filters show, as CSV or as a PDF heat report; the reason in one line,
    // or empty on success.
    QString exportCsv(const QString &path) const;
    QString exportPdf(const QString &path) const;
    // The same, with the outcome (and a failure's reason) in the export status line, as the
    // Export buttons do once a file is chosen.
    void exportCsvTo(const QString &path);
    void exportPdfTo(const QString &path);

    HistoryModel &model() { return *m_model; }
    HistoryFilterModel &filterModel() { return *m_filterModel; }
    TimelineChart *chart() const { return m_chart; }
    HistorySummary *summary() const { return m_summary; }
    QTabWidget *tabs() const { return m_tabs; }
    // Test seam: what replaying a row's evidence is (replayMeasurement() by default).
    void setEvidenceReplay(EvidenceReplayer::Replay replay)
    {
        m_replayer->setReplay(std::move(replay));
    }

    static constexpr int DefaultWidth = 1180;
    static constexpr int DefaultHeight = 760;

signals:
    // Every journal file has been read.
    void loaded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *nextLabel(LabelField field) const { return m_next[static_cast<std::size_t>(field)]; }
    QWidget *buildNextLabels();
    QWidget *buildFilters();
    QWidget *buildButtons();
    void applyFilters();
    void refreshSummarySoon();
    void showEvidence();
    void requestEvidence();
    void evidenceReplayed(std::uint64_t request, std::optional<ExchangeMeasurement> measurement);
    void journalWritten(std::uint64_t writtenBelow);
    void receiveBatch(HistoryBatch &&batch);
    void takeWaitingBatches();
    void finishLoading(const HistoryLoadSummary &summary);
    void completeLoading();
    void showStatus();
    void chooseCsvFile();
    void choosePdfFile();
    void printReport();
    void showExportResult(const QString &what, const QString &path, const QString &error);
    MeasurementLabels typedNextLabels() const;
    void saveNextLabels();

    const QString m_directory;
    HistoryModel *m_model;
    HistoryFilterModel *m_filterModel;
    std::unique_ptr<HistoryLoader> m_loader;
    bool m_loaded = false;
    std::optional<HistoryLoadSummary> m_loadSummary;
    // Batches read but not yet in the table: taken in a few at a time, so painting and
    // typing go on between them however many arrive at once.
    std::deque<HistoryBatch> m_waitingBatches;
    QTimer *m_batchTimer = nullptr;
    // The reading's outcome, kept until its last batch is in the table.
    std::optional<HistoryLoadSummary> m_readSummary;

    std::array<QLineEdit *, AllLabelFields.size()> m_next {};
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QComboBox *m_kind = nullptr;
    QComboBox *m_verdict = nullptr;
    QCheckBox *m_showIgnored = nullptr;
    QLineEdit *m_search = nullptr;
    QTableView *m_table = nullptr;
    QTabWidget *m_tabs = nullptr;
    TimelineChart *m_chart = nullptr;
    HistorySummary *m_summary = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_exportStatus = nullptr;
    QPushButton *m_exportCsv = nullptr;
    QPushButton *m_exportPdf = nullptr;
    QPushButton *m_print = nullptr;
    QTimer *m_summaryTimer = nullptr;
    MeetLabelSource m_meetLabels;
    MeetColumnsOf m_meetColumns;
    QString m_nextLabelsPath;
    QTimer *m_nextLabelsTimer = nullptr;

    // The chosen row's evidence, asked of the replaying thread.
    struct EvidenceAsk
    {
        std::string path;
        MeasurementKey key;
        // Its record is queued below this number in the journal ...
        std::uint64_t queuedBelow = 0;
        // ... and the journal had written this far when the file was last read.
        std::uint64_t writtenBelowWhenRead = 0;
        std::uint64_t request = 0;
        bool waitingForJournal = false;
    };
    EvidenceReplayer *m_replayer = nullptr;
    std::optional<EvidenceAsk> m_evidence;
    SessionJournal *m_journal = nullptr;
    std::uint64_t m_journalWrittenBelow = 0;
};

} // namespace kv
