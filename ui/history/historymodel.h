// The History window's table: the results history as a Qt model, and the filters over it.
#pragma once

#include "storage/historyloader.h"
#include "storage/measurementhistory.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

#include <functional>
#include <optional>
#include <vector>

namespace kv {

// One row per differential, newest first. The label columns are editable; every edit is
// handed to the label sink (the journal) and shown at once. Window thread only.
class HistoryModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        DateColumn,
        TimeColumn,
        MeasurementColumn,
        DColumn,
        ReadoutColumn,
        VerdictColumn,
        ShownColumn,
        EventColumn,
        HeatColumn,
        LaneColumn,
        LegColumn,
        AthleteColumn,
        NoteColumn,
        ColumnCount
    };
    // The label a column holds, or none.
    static std::optional<LabelField> labelFieldOf(int column);
    static int columnOf(LabelField field);

    explicit HistoryModel(QObject *parent = nullptr);

    const MeasurementHistory &history() const { return m_history; }

    // Where label edits go; called with the measurement and all its labels.
    using LabelSink = std::function<void(const MeasurementKey &key, const MeasurementLabels &)>;
    void setLabelSink(LabelSink sink) { m_labelSink = std::move(sink); }

    // Older rows at the end, as the loader streams them.
    void appendBatch(HistoryBatch &&batch);
    // A new measurement at the top; its row (0), or -1 when it is there already.
    int prependNew(HistoryRow row, const std::string &filePath, const MeasurementLabels &labels);
    // Gives a row new labels, through the label sink.
    void setLabels(int row, const MeasurementLabels &labels);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    MeasurementHistory m_history;
    LabelSink m_labelSink;
};

// The window's filters over the model; keeps the model's order (newest first).
class HistoryFilterModel final : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit HistoryFilterModel(HistoryModel &model, QObject *parent = nullptr);

    const HistoryFilter &filter() const { return m_filter; }
    // Re-filters every row.
    void setFilter(const HistoryFilter &filter);
    // The history's indices of the rows shown, in the order shown.
    std::vector<std::size_t> shownRows() const;
    HistoryModel &historyModel() const { return m_model; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    HistoryModel &m_model;
    HistoryFilter m_filter;
};

} // namespace kv
