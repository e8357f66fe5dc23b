// The Meet window (Alt+M): the meet's start list, the lane this controller watches and the
// heat on, with every lane's start and takeovers in that heat as the journals hold them; it
// gives each new measurement of the lane its labels from the start list, and writes the
// takeover sheet and the Lenex results.
#pragma once

#include "meet/heatfollower.h"
#include "meet/lenexwriter.h"
#include "meet/startlist.h"
#include "storage/historycsv.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace kv {

class HistoryWindow;

// A top-level window; closing it only hides it. Window thread only.
class MeetWindow final : public QWidget
{
    Q_OBJECT
public:
    // Reads the measurements of every lane from the History window's rows, which it asks to
    // read the journal when the window first shows. The History window must outlive this one.
    explicit MeetWindow(HistoryWindow &history, QWidget *parent = nullptr);
    ~MeetWindow() override;

    void toggle();
    // Reads the start list at path and follows it from its first heat; on failure the start
    // list in use stays, and the reason (one line) is returned and shown in an error box.
    QString openStartList(const QString &path);
    bool hasStartList() const { return m_startList != nullptr; }

    int lane() const;
    void setLane(int lane);
    // The next or the previous heat of the meet (Page Down, Page Up).
    void stepHeat(int step);
    // The heat on, as "Event 2, heat 1", or empty without a start list.
    QString heatText() const;

    // The labels of a new measurement of the lane from the start list, counted; none without
    // a start list, so the Next labels give them.
    std::optional<MeasurementLabels> labelsFor(const HistoryRow &row);

    // The CSV export's meet columns for a measurement's labels; empty without a start list.
    MeetColumns meetColumns(const MeasurementLabels &labels) const;

    // The heat on as a takeover sheet, and the whole meet's results; the reason in one line,
    // or empty once written.
    QString exportTakeoverSheet(const QString &path) const;
    QString exportLenexResults(const QString &path) const;

    // Shows an error box; replaceable so the error paths can be checked headless.
    using ErrorBox = std::function<void(const QString &title, const QString &text)>;
    void setErrorBox(ErrorBox box) { m_errorBox = std::move(box); }

    static constexpr int DefaultWidth = 1120;
    static constexpr int DefaultHeight = 560;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void chooseStartList();
    void chooseSheetFile();
    void chooseLenexFile();
    void printSheet();
    void fillHeats();
    void showHeat();
    void refreshSoon();
    std::vector<MeasuredEntry> readings() const;
    void say(const QString &text);
    void showProgress();

    HistoryWindow &m_history;
    std::unique_ptr<StartList> m_startList;
    std::unique_ptr<HeatFollower> m_follower;
    QString m_startListPath;
    ErrorBox m_errorBox;

    QLabel *m_meet = nullptr;
    QSpinBox *m_lane = nullptr;
    QComboBox *m_heat = nullptr;
    QCheckBox *m_advances = nullptr;
    QLabel *m_heatTitle = nullptr;
    QTableWidget *m_lanes = nullptr;
    QLabel *m_progress = nullptr; // what the lane has of the heat on
    QLabel *m_status = nullptr; // what last happened
    QPushButton *m_sheet = nullptr;
    QPushButton *m_print = nullptr;
    QPushButton *m_lenex = nullptr;
    QTimer *m_refresh = nullptr;
};

} // namespace kv
