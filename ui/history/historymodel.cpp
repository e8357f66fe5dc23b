// The results history as a table model, and its filters.
#include "ui/history/historymodel.h"

#include <QColor>

namespace kv {

std::optional<LabelField> HistoryModel::labelFieldOf(int column)
{
    // The label columns are the run from EventColumn to NoteColumn; a column's offset from
    // EventColumn indexes AllLabelFields, so HeatColumn gives index 1.
    if (column < EventColumn || column > NoteColumn)
        return std::nullopt;
    return AllLabelFields[static_cast<std::size_t>(column - EventColumn)];
}

// The inverse of labelFieldOf: the field's enum value is used as its offset from EventColumn.
int HistoryModel::columnOf(LabelField field) { return EventColumn + static_cast<int>(field); }

HistoryModel::HistoryModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void HistoryModel::appendBatch(HistoryBatch &&batch)
{
    // A measurement that came live while its day was being read is there already; count
    // the others first, so the view is told the exact range.
    std::size_t adding = 0;
    for (const HistoryRow &row : batch.rows)
        adding += m_history.cameLive(row.key) ? 0 : 1;
    const bool relabelling = !batch.laterLabels.empty();
    // With nothing new and no late labels, views are not notified at all.
    if (adding == 0 && !relabelling)
        return;
    const int first = rowCount();
    // The announced range starts at the current end; with 10 rows and 3 new ones it is rows 10 to
    // 12.
    if (adding > 0)
        beginInsertRows({}, first, first + static_cast<int>(adding) - 1);
    kv::appendBatch(m_history, std::move(batch));
    if (adding > 0)
        endInsertRows();
    // Labels that came after their rows: few, and only for rows read a moment ago.
    if (relabelling && first > 0)
        emit dataChanged(index(0, EventColumn), index(first - 1, NoteColumn));
}

int HistoryModel::prependNew(HistoryRow row, const std::string &filePath,
                             const MeasurementLabels &labels)
{
    // The row gets its file index from the path before the duplicate check, so the row handed to
    // the history carries it.
    row.file = m_history.fileIndex(filePath);
    // A measurement already present gives -1, and views are told nothing.
    if (m_history.cameLive(row.key))
        return -1;
    // The new row always goes in at index 0, keeping the order newest first.
    beginInsertRows({}, 0, 0);
    m_history.prependNew(row, labels);
    endInsertRows();
    return 0;
}

void HistoryModel::setLabels(int row, const MeasurementLabels &labels)
{
    // Out-of-range rows are ignored silently.
    if (row < 0 || row >= rowCount())
        return;
    const auto index = static_cast<std::size_t>(row);
    // Unchanged labels stop here: the sink is not called and no dataChanged is sent, so retyping
    // the same text writes nothing to the journal.
    if (m_history.labels(index) == labels)
        return;
    m_history.setLabels(index, labels);
    // The sink gets the row's key with the whole label set, not only the field that changed.
    if (m_labelSink)
        m_labelSink(m_history.row(index).key, labels);
    emit dataChanged(this->index(row, EventColumn), this->index(row, NoteColumn));
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_history.size());
}

int HistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto at = static_cast<std::size_t>(index.row());
    const HistoryRow &row = m_history.row(at);
    if (role == Qt::TextAlignmentRole) {
        // Only the d and Readout columns are right-aligned.
        if (index.column() == DColumn || index.column() == ReadoutColumn)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    if (role == Qt::ForegroundRole) {
        // Rows not shown are grey in every column; this comes before the Early check, so a hidden
        // early row is grey, not red.
        if (!row.shown)
            return QColor(120, 120, 120);
        if (index.column() == VerdictColumn && row.verdict == Verdict::Early)
            return QColor(190, 0, 0);
        return {};
    }
    // Display and Edit give the same text, so an editor opens on the label as it stands.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // Label columns are answered here; the switch below only handles the columns before
    // EventColumn.
    if (const auto field = labelFieldOf(index.column()))
        return QString::fromStdString(m_history.labels(at)[*field]);
    switch (index.column()) {
    case DateColumn:
        return QString::fromStdString(isoDateText(row.day()));
    case TimeColumn:
        return QString::fromStdString(timeOfDayText(row.secondEdgeMs()));
    case MeasurementColumn:
        return QString::fromLatin1(measurementKindName(row.kind()));
    case DColumn:
        return QString::fromStdString(signedMillisecondsText(row.dMs));
    case ReadoutColumn:
        return QString::fromStdString(std::string(row.readout()));
    case VerdictColumn:
        return QString::fromStdString(verdictText(row));
    case ShownColumn:
        return QString::fromStdString(sizeText(row));
    default:
        return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Indexed by Column value, so the titles must stay in enum order, one for each of the
    // ColumnCount columns.
    static const char *const Titles[ColumnCount]
        = { "Date",  "Time", "Measurement", "d (ms)", "Readout", "Verdict", "Shown",
            "Event", "Heat", "Lane",        "Leg",    "Athlete", "Note" };
    if (section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(Titles[section]);
}

Qt::ItemFlags HistoryModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Only label columns are editable; every other column keeps the base flags.
    if (labelFieldOf(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool HistoryModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const auto field = labelFieldOf(index.column());
    // Edits are refused for any role but EditRole, for columns without a label, and for invalid or
    // out-of-range indices.
    if (role != Qt::EditRole || !field || !index.isValid() || index.row() >= rowCount())
        return false;
    // The row's current labels are copied, one field is replaced by the trimmed text, and the
    // whole set goes through setLabels; true is returned even when setLabels finds nothing
    // changed.
    MeasurementLabels labels = m_history.labels(static_cast<std::size_t>(index.row()));
    labels[*field] = value.toString().trimmed().toStdString();
    setLabels(index.row(), labels);
    return true;
}

HistoryFilterModel::HistoryFilterModel(HistoryModel &model, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_model(model)
{
    setSourceModel(&model);
}

void HistoryFilterModel::setFilter(const HistoryFilter &filter)
{
    m_filter = filter;
    // Runs filterAcceptsRow again over every source row with the new filter.
    invalidateRowsFilter();
}

std::vector<std::size_t> HistoryFilterModel::shownRows() const
{
    std::vector<std::size_t> rows;
    const int count = rowCount();
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        rows.push_back(static_cast<std::size_t>(mapToSource(index(i, 0)).row()));
    return rows;
}

bool HistoryFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const MeasurementHistory &history = m_model.history();
    const auto at = static_cast<std::size_t>(sourceRow);
    // The row and its labels are read straight from the history at the source index, which is the
    // same as the history index.
    return m_filter.accepts(history.row(at), history.labels(at));
}

} // namespace kv
