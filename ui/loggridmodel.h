// The event log grid: a compact three-column text model, its view and the core's adapter.
#pragma once

#include "core/outputs.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv {

// Grid rows as the event recorder counts them: row 0 is the header ("Time", "Down", "Up"),
// rows 1.. are data rows. As a Qt model, row 0 is the horizontal header and model row r is
// grid row r + 1. Texts are UTF-8 and round-trip byte for byte.
//
// Each data row takes four bytes: a time text of the form hh<sep>nn<sep>ss.zz (with this
// grid's time separator, milliseconds of at least two digits) is kept as milliseconds of
// the day, and "1" or nothing in the mark columns as one bit each. Any other text is kept
// in a side table. Window thread only.
class LogGridModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int Columns = 3;

    // `timeSeparator` is the separator the recorder writes between hours, minutes and
    // seconds; times written with another separator are still kept, only less compactly.
    explicit LogGridModel(QObject *parent = nullptr, std::string timeSeparator = ":");

    // Rows including the header row; at least 1. Starts at 2 (header and one empty row).
    int gridRowCount() const { return static_cast<int>(m_rows.size()) + 1; }
    // Values below 1 keep the header only. Growing adds empty rows, shrinking drops rows.
    void setGridRowCount(int rows);

    // Empty for cells outside the grid.
    std::string cellText(int column, int row) const;
    // Ignored for cells outside the grid.
    void setCellText(int column, int row, std::string_view text);

    const std::string &timeSeparator() const { return m_timeSeparator; }
    // Texts kept outside the compact rows; for diagnostics and tests.
    std::size_t sideTableSize() const { return m_side.size(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    std::optional<std::uint32_t> parseTime(std::string_view text) const;
    std::string formatTime(std::uint32_t millisecondsOfDay) const;
    static std::uint64_t sideKey(int column, int row);
    void refreshSideFlag(int row);

    std::string m_timeSeparator;
    std::array<std::string, Columns> m_header { "Time", "Down", "Up" };
    std::vector<std::uint32_t> m_rows; // grid row r is m_rows[r - 1]
    std::unordered_map<std::uint64_t, std::string> m_side;
};

// A table view set up as the log grid: fixed header row, no row numbers, 16-pixel rows,
// 80-pixel columns, whole-row selection, no editing. Owns its model.
class LogGridView final : public QTableView
{
    Q_OBJECT

public:
    explicit LogGridView(QWidget *parent = nullptr, std::string timeSeparator = ":");

    LogGridModel &gridModel() { return *m_model; }
    const LogGridModel &gridModel() const { return *m_model; }
    // Grid row (1..) made current: selected and scrolled into view. Row 0 or rows outside
    // the grid clear the current row.
    void setCurrentGridRow(int row);
    // -1 when no data row is current.
    int currentGridRow() const;

private:
    LogGridModel *m_model; // child QObject
};

// The grid as the timing core writes into it. Holds references; the view must outlive it.
class LogGridAdapter final : public LogGrid
{
public:
    explicit LogGridAdapter(LogGridView &view);

    int rowCount() const override;
    void setRowCount(int rows) override;
    std::string cellText(int column, int row) const override;
    void setCellText(int column, int row, const std::string &text) override;
    void setCurrentRow(int row) override;

private:
    LogGridView &m_view;
};

} // namespace kv
