// The coach's summary table and trend.
#include "ui/history/historysummary.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace kv {

namespace {

// The group-by choices in combo box order; Athlete, the first, is the one chosen at start.
constexpr LabelField GroupFields[] = { LabelField::Athlete, LabelField::Event, LabelField::Heat,
                                       LabelField::Lane, LabelField::Leg };

// One decimal place: 12.345 becomes "12.3".
QString msText(double ms) { return QString::number(ms, 'f', 1); }

} // namespace

TrendData trendOf(const MeasurementHistory &history, const std::vector<std::size_t> &indices,
                  LabelField field, const SummaryLine &line)
{
    // The title joins the line's group and its measurement kind name with " - ".
    TrendData data;
    data.title = QStringLiteral("%1 - %2").arg(QString::fromStdString(line.group),
                                               QString::fromLatin1(measurementKindName(line.kind)));
    std::set<int> thresholds;
    for (const std::size_t index : indices) {
        const HistoryRow &row = history.row(index);
        // Rows that are not shown, or of another kind than the line, have no point in the trend.
        if (!row.shown || row.kind() != line.kind)
            continue;
        const std::string &value = history.labelsOf(row)[field];
        // A row belongs to the line when its label value equals the group, or when the value is
        // empty and the group is the text "(none)".
        if (value != line.group && !(value.empty() && line.group == "(none)"))
            continue;
        TrendPoint point;
        // The x value is the day number plus the fraction of the day: a second edge at 43,200,000
        // ms gives day + 0.5.
        point.day = row.day() + row.secondEdgeMs() / 86'400'000.0;
        point.dMs = row.dMs;
        point.early = row.verdict == Verdict::Early;
        data.points.push_back(point);
        // The set holds each threshold once, in ascending order, however many rows share it.
        thresholds.insert(row.thresholdMs());
    }
    // Stable, so points at the same moment keep the order of `indices`.
    std::stable_sort(data.points.begin(), data.points.end(),
                     [](const TrendPoint &a, const TrendPoint &b) { return a.day < b.day; });
    // The points' distinct thresholds, lowest first.
    data.thresholdsMs.assign(thresholds.begin(), thresholds.end());
    return data;
}

HistorySummary::HistorySummary(QWidget *parent)
    : QWidget(parent)
    , m_groupBy(new QComboBox(this))
    , m_table(new QTableWidget(0, 7, this))
    , m_trend(new TrendPlot(this))
{
    for (const LabelField field : GroupFields)
        m_groupBy->addItem(QString::fromLatin1(labelFieldTitle(field)), static_cast<int>(field));
    m_groupBy->setAccessibleName(QStringLiteral("Summary per label"));
    auto *groupLabel = new QLabel(QStringLiteral("Summar&y per"), this);
    // The buddy lets the label's mnemonic move the focus to the combo box.
    groupLabel->setBuddy(m_groupBy);

    m_table->setHorizontalHeaderLabels({ QStringLiteral("Group"), QStringLiteral("Measurement"),
                                         QStringLiteral("Count"), QStringLiteral("Best (ms)"),
                                         QStringLiteral("Mean (ms)"), QStringLiteral("SD (ms)"),
                                         QStringLiteral("Early") });
    m_table->setAccessibleName(QStringLiteral("Coach summary"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // One width per column; the seven columns here must match the header labels and the seven
    // cells written in refill().
    const int widths[] = { 120, 120, 56, 72, 76, 68, 52 };
    for (int c = 0; c < 7; ++c)
        m_table->setColumnWidth(c, widths[c]);

    auto *top = new QHBoxLayout;
    top->addWidget(groupLabel);
    top->addWidget(m_groupBy);
    top->addStretch(1);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_table);
    split->addWidget(m_trend);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    split->setSizes({ 590, 560 });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->addLayout(top);
    column->addWidget(split, 1);

    // A new grouping recomputes every line; a new current cell only redraws the trend.
    connect(m_groupBy, &QComboBox::currentIndexChanged, this, [this] { refill(); });
    connect(m_table, &QTableWidget::currentCellChanged, this, [this] { showTrend(); });
}

LabelField HistorySummary::groupField() const
{
    return static_cast<LabelField>(m_groupBy->currentData().toInt());
}

void HistorySummary::setRows(const MeasurementHistory &history, std::vector<std::size_t> indices)
{
    // Only a pointer is kept, which is why the history must outlive the next call.
    m_history = &history;
    m_indices = std::move(indices);
    refill();
}

void HistorySummary::refill()
{
    if (!m_history)
        return;
    // The chosen line is remembered by group and kind before m_lines is replaced, since its row
    // number may change.
    const int chosen = m_table->currentRow();
    std::optional<std::pair<std::string, MeasurementKind>> was;
    if (chosen >= 0 && chosen < static_cast<int>(m_lines.size()))
        was = std::make_pair(m_lines[static_cast<std::size_t>(chosen)].group,
                             m_lines[static_cast<std::size_t>(chosen)].kind);
    // Recomputed over the same filtered rows with the combo box's current field.
    m_lines = summarize(*m_history, m_indices, groupField());

    // Signals are blocked while rows are rebuilt, so currentCellChanged cannot draw a trend from a
    // half-filled table; showTrend() is called once at the end instead.
    const QSignalBlocker blocker(m_table);
    m_table->setRowCount(static_cast<int>(m_lines.size()));
    // The first line is chosen by default, or no line at all (-1) when there are none.
    int select = m_lines.empty() ? -1 : 0;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const SummaryLine &line = m_lines[i];
        const int row = static_cast<int>(i);
        const QString cells[] = {
            QString::fromStdString(line.group),
            QString::fromLatin1(measurementKindName(line.kind)),
            QString::number(line.count),
            line.bestMs ? QString::number(*line.bestMs) : QStringLiteral("-"),
            msText(line.meanMs),
            msText(line.standardDeviationMs),
            QString::number(line.early),
        };
        for (int c = 0; c < 7; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Columns from Count onwards hold numbers and are right-aligned.
            if (c >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(row, c, item);
        }
        // When the previously chosen group and kind are still there, that line is chosen instead
        // of the first.
        if (was && was->first == line.group && was->second == line.kind)
            select = row;
    }
    // With signals still blocked this sends nothing, hence the explicit showTrend() after it.
    m_table->setCurrentCell(select, 0);
    showTrend();
}

void HistorySummary::showTrend()
{
    const int row = m_table->currentRow();
    // With no history, no chosen row or a row beyond m_lines, the trend is emptied.
    if (!m_history || row < 0 || row >= static_cast<int>(m_lines.size())) {
        m_trend->setData({});
        return;
    }
    m_trend->setData(
        trendOf(*m_history, m_indices, groupField(), m_lines[static_cast<std::size_t>(row)]));
}

} // namespace kv
