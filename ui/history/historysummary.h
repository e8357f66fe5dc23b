// The coach's summary of the History window: figures per label value and measurement kind
// over the rows the filters show, and the trend of the chosen line.
#pragma once

#include "storage/measurementhistory.h"
#include "ui/history/trendplot.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QTableWidget;

namespace kv {

// The trend of one summary line: its rows among `indices`, oldest first, with the
// tolerance lines of their pairs.
TrendData trendOf(const MeasurementHistory &history, const std::vector<std::size_t> &indices,
                  LabelField field, const SummaryLine &line);

class HistorySummary final : public QWidget
{
    Q_OBJECT
public:
    explicit HistorySummary(QWidget *parent = nullptr);

    // Recomputes from the rows at `indices` (the filtered rows); the history must outlive
    // the next call. Keeps the chosen line when it is still there.
    void setRows(const MeasurementHistory &history, std::vector<std::size_t> indices);

    const std::vector<SummaryLine> &lines() const { return m_lines; }
    QComboBox *groupBy() const { return m_groupBy; }
    QTableWidget *table() const { return m_table; }
    TrendPlot *trend() const { return m_trend; }
    LabelField groupField() const;

private:
    void refill();
    void showTrend();

    const MeasurementHistory *m_history = nullptr;
    std::vector<std::size_t> m_indices;
    std::vector<SummaryLine> m_lines;
    QComboBox *m_groupBy;
    QTableWidget *m_table;
    TrendPlot *m_trend;
};

} // namespace kv
