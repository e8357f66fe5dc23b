// The event log grid: a compact three-column text model, its view and the core's adapter.
#pragma once

#include "core/outputs.h"

#include <QAbstractScrollArea>
#include <QAbstractTableModel>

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
// Each data row takes four bytes: a time text of the form hh<sep>nn<sep>ss.zzz (with this
// grid's time separator, milliseconds of three digits) is kept as milliseconds of the day,
// and "1" or nothing in the mark columns as one bit each. Any other text is kept in a side
// table. Window thread only.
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
    // Packed into four bytes a row so that a long session's log stays small in memory.
    // m_side holds the cell texts that do not pack, keyed by row and column (sideKey).
    std::vector<std::uint32_t> m_rows; // grid row r is m_rows[r - 1]
    std::unordered_map<std::uint64_t, std::string> m_side;
};

// The log grid on screen: the header row fixed at the top, data rows below it, whole-row
// current row, no editing. Rows have one fixed height, so positions are arithmetic and
// appending a row costs the same at a thousand rows as at a million. Owns its model.
// Keys it does not use (A and B among them) go on to the parent window.
class LogGridView final : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit LogGridView(QWidget *parent = nullptr, std::string timeSeparator = ":");

    LogGridModel &gridModel() { return *m_model; }
    const LogGridModel &gridModel() const { return *m_model; }

    // Pixels; defaults 16 and 80.
    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int pixels);
    int columnWidth() const { return m_columnWidth; }
    void setColumnWidth(int pixels);

    // Grid row (1..) made current: highlighted and scrolled into view. Row 0 or rows
    // outside the grid leave no current row.
    void setCurrentGridRow(int row);
    // -1 when no data row is current.
    int currentGridRow() const { return m_currentRow; }

    // The data row shown right below the header.
    int topGridRow() const;
    // Data rows that fit completely below the header; at least 1.
    int fullyVisibleRows() const;
    // In viewport coordinates; row 0 is the header. Empty for rows scrolled out of view.
    QRect gridRowRect(int row) const;
    // The grid row at a viewport point, or -1 below the last row.
    int gridRowAt(QPoint viewportPoint) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollBars();
    void rowsChanged();
    void rowDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

    LogGridModel *m_model; // child QObject
    int m_rowHeight = 16;
    int m_columnWidth = 80;
    int m_currentRow = -1;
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
