// The event log grid: compact rows, the configured table view and the core's adapter.
#include "ui/measuring/loggridmodel.h"

#include "core/textformats.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace kv {

namespace {

// One data row in 32 bits: 27 bits are enough for the 86 400 000 milliseconds of a day.
constexpr std::uint32_t MillisecondsMask = (1u << 27) - 1;
// TimeBit says the low 27 bits hold a time. The latest time parseTime accepts, 23:59:59.999, is 86
// 399 999 milliseconds and fits below the mask.
constexpr std::uint32_t TimeBit = 1u << 27;
constexpr std::uint32_t DownMarkBit = 1u << 28;
constexpr std::uint32_t UpMarkBit = 1u << 29;
constexpr std::uint32_t SideBit = 1u << 30; // some cell of the row is in the side table

// These are the bits a column owns in a packed row. setCellText clears them before writing, so the
// other columns keep their values. Callers range-check the column, so default covers column 2
// only.
constexpr std::uint32_t compactBitsOf(int column)
{
    switch (column) {
    case 0:
        return TimeBit | MillisecondsMask;
    case 1:
        return DownMarkBit;
    default:
        return UpMarkBit;
    }
}

// Reads text[at] and text[at + 1] without a bounds check, so parseTime checks the whole length
// first. A value at or above the limit fails, so "24" for hours with limit 24 is rejected.
bool twoDigits(std::string_view text, std::size_t at, int limit, int &value)
{
    const char a = text[at];
    const char b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return false;
    value = (a - '0') * 10 + (b - '0');
    return value < limit;
}

} // namespace

// One empty data row to begin with, so gridRowCount starts at 2.
LogGridModel::LogGridModel(QObject *parent, std::string timeSeparator)
    : QAbstractTableModel(parent)
    , m_timeSeparator(std::move(timeSeparator))
    , m_rows(1, 0)
{
}

std::optional<std::uint32_t> LogGridModel::parseTime(std::string_view text) const
{
    const std::size_t sep = m_timeSeparator.size();
    // This counts two-digit hours, minutes and seconds (6), both separators and the dot. With ":"
    // it is 9, so only 12-byte texts qualify. "10:04:05.123" gives ((10*60+4)*60+5)*1000+123 = 36
    // 245 123. Two or four millisecond digits, or another separator, fall back to the side table.
    const std::size_t fixedLength = 6 + 2 * sep + 1;
    // Only the form the recorder writes, with three digits of milliseconds, is compact.
    if (text.size() != fixedLength + 3)
        return std::nullopt;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!twoDigits(text, 0, 24, hour) || text.substr(2, sep) != m_timeSeparator
        || !twoDigits(text, 2 + sep, 60, minute) || text.substr(4 + sep, sep) != m_timeSeparator
        || !twoDigits(text, 4 + 2 * sep, 60, second) || text[6 + 2 * sep] != '.')
        return std::nullopt;
    int millisecond = 0;
    for (std::size_t i = fixedLength; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        millisecond = millisecond * 10 + (text[i] - '0');
    }
    return static_cast<std::uint32_t>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond);
}

// This splits the milliseconds back into clock fields. The byte-for-byte round trip needs
// formatLogTime to write the same two-digit, three-millisecond form that parseTime accepts.
std::string LogGridModel::formatTime(std::uint32_t millisecondsOfDay) const
{
    const auto ms = static_cast<int>(millisecondsOfDay);
    const ClockReading reading { ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000 };
    LocaleSeparators separators;
    separators.time = m_timeSeparator;
    return formatLogTime(reading, separators);
}

// The row is shifted left by two and the column fills the low two bits, so row 5 column 2 gives
// 22. setGridRowCount recovers the row with >> 2.
std::uint64_t LogGridModel::sideKey(int column, int row)
{
    return (static_cast<std::uint64_t>(row) << 2) | static_cast<std::uint64_t>(column);
}

// SideBit stays set while any column of the row still has a side text. cellText only looks in the
// map when the bit is set.
void LogGridModel::refreshSideFlag(int row)
{
    std::uint32_t &packed = m_rows[static_cast<std::size_t>(row - 1)];
    packed &= ~SideBit;
    for (int column = 0; column < Columns; ++column) {
        if (m_side.count(sideKey(column, row)) != 0) {
            packed |= SideBit;
            return;
        }
    }
}

void LogGridModel::setGridRowCount(int rows)
{
    // This is the number of data rows, with the header excluded and floored at 0.
    // setGridRowCount(2) keeps one data row, and setGridRowCount(0) or a negative value keeps
    // none.
    const auto wanted = static_cast<std::size_t>(std::max(rows, 1) - 1);
    const std::size_t current = m_rows.size();
    if (wanted > current) {
        beginInsertRows(QModelIndex(), static_cast<int>(current), static_cast<int>(wanted) - 1);
        m_rows.resize(wanted, 0);
        endInsertRows();
    } else if (wanted < current) {
        beginRemoveRows(QModelIndex(), static_cast<int>(wanted), static_cast<int>(current) - 1);
        // Grid rows 1..wanted survive, so side entries for higher rows go before the vector
        // shrinks, all inside the begin and end of the removal.
        std::erase_if(m_side, [wanted](const auto &entry) { return (entry.first >> 2) > wanted; });
        m_rows.resize(wanted);
        endRemoveRows();
    }
}

std::string LogGridModel::cellText(int column, int row) const
{
    if (column < 0 || column >= Columns || row < 0 || row >= gridRowCount())
        return {};
    if (row == 0)
        return m_header[static_cast<std::size_t>(column)];
    const std::uint32_t packed = m_rows[static_cast<std::size_t>(row - 1)];
    // The side table wins for a cell that has an entry. Other columns of a flagged row fall
    // through to their compact bits, which stay valid.
    if (packed & SideBit) {
        if (const auto it = m_side.find(sideKey(column, row)); it != m_side.end())
            return it->second;
    }
    switch (column) {
    case 0:
        return packed & TimeBit ? formatTime(packed & MillisecondsMask) : std::string();
    case 1:
        return packed & DownMarkBit ? "1" : "";
    default:
        return packed & UpMarkBit ? "1" : "";
    }
}

void LogGridModel::setCellText(int column, int row, std::string_view text)
{
    if (column < 0 || column >= Columns || row < 0 || row >= gridRowCount())
        return;
    if (row == 0) {
        m_header[static_cast<std::size_t>(column)] = text;
        emit headerDataChanged(Qt::Horizontal, column, column);
        return;
    }

    std::uint32_t &packed = m_rows[static_cast<std::size_t>(row - 1)];
    // Any old side text of this cell is removed first. The lookup runs only when the row's SideBit
    // says there could be one.
    const bool hadSide = (packed & SideBit) && m_side.erase(sideKey(column, row)) != 0;
    packed &= ~compactBitsOf(column);

    // Empty text is compact, because cleared bits already read back as empty.
    bool compact = text.empty();
    if (!compact && column == 0) {
        if (const auto ms = parseTime(text)) {
            packed |= TimeBit | *ms;
            compact = true;
        }
    } else if (!compact && text == "1") {
        packed |= compactBitsOf(column);
        compact = true;
    }
    if (!compact) {
        m_side.insert_or_assign(sideKey(column, row), std::string(text));
        packed |= SideBit;
    } else if (hadSide) {
        refreshSideFlag(row);
    }

    // Model row r is grid row r + 1. Header writes returned earlier with headerDataChanged
    // instead.
    const QModelIndex changed = index(row - 1, column);
    emit dataChanged(changed, changed, { Qt::DisplayRole });
}

int LogGridModel::rowCount(const QModelIndex &parent) const
{
    // The count excludes the header row, which is served through headerData.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int LogGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant LogGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return QString::fromStdString(cellText(index.column(), index.row() + 1));
}

QVariant LogGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= Columns)
        return {};
    return QString::fromStdString(m_header[static_cast<std::size_t>(section)]);
}

Qt::ItemFlags LogGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // There is no ItemIsEditable flag, so views cannot edit cells.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

LogGridView::LogGridView(QWidget *parent, std::string timeSeparator)
    : QAbstractScrollArea(parent)
    , m_model(new LogGridModel(this, std::move(timeSeparator)))
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The vertical value counts data rows, not pixels: topGridRow is the value + 1.
    verticalScrollBar()->setSingleStep(1);

    // Row count changes refresh the scroll range and the current row. Data changes repaint only
    // when the rows are on screen, and header changes repaint at once.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &LogGridView::rowsChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &LogGridView::rowsChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, &LogGridView::rowsChanged);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &LogGridView::rowDataChanged);
    connect(m_model, &QAbstractItemModel::headerDataChanged, viewport(),
            qOverload<>(&QWidget::update));
    updateScrollBars();
}

void LogGridView::setRowHeight(int pixels)
{
    // The floor of 1 keeps the divisions in fullyVisibleRows and gridRowAt away from zero.
    m_rowHeight = std::max(pixels, 1);
    updateScrollBars();
    viewport()->update();
}

void LogGridView::setColumnWidth(int pixels)
{
    m_columnWidth = std::max(pixels, 1);
    updateScrollBars();
    viewport()->update();
}

int LogGridView::topGridRow() const { return verticalScrollBar()->value() + 1; }

int LogGridView::fullyVisibleRows() const
{
    // The header takes one slot. A viewport 400 high with 16-pixel rows has 25 slots and shows 24
    // data rows completely.
    return std::max(1, viewport()->height() / m_rowHeight - 1);
}

QRect LogGridView::gridRowRect(int row) const
{
    const int x = -horizontalScrollBar()->value();
    const int width = LogGridModel::Columns * m_columnWidth;
    if (row == 0)
        return { x, 0, width, m_rowHeight };
    const int top = topGridRow();
    if (row < top || row >= m_model->gridRowCount())
        return {};
    // With row 10 at the top and 16-pixel rows, row 12 lies at y 48. A row that starts inside the
    // viewport but is cut off at the bottom still gets a rectangle.
    const int y = (row - top + 1) * m_rowHeight;
    if (y >= viewport()->height())
        return {};
    return { x, y, width, m_rowHeight };
}

int LogGridView::gridRowAt(QPoint viewportPoint) const
{
    if (viewportPoint.y() < 0)
        return -1;
    // With 16-pixel rows, y 40 is slot 2, which is the data row right after topGridRow. The x
    // coordinate is not checked.
    const int slot = viewportPoint.y() / m_rowHeight;
    if (slot == 0)
        return 0;
    const int row = topGridRow() + slot - 1;
    return row < m_model->gridRowCount() ? row : -1;
}

QSize LogGridView::sizeHint() const
{
    const int frame = 2 * frameWidth();
    // The hint is all three columns wide and ten rows high, the header included, plus the frame on
    // both sides.
    return { LogGridModel::Columns * m_columnWidth + frame, 10 * m_rowHeight + frame };
}

void LogGridView::setCurrentGridRow(int row)
{
    const int previous = m_currentRow;
    m_currentRow = row >= 1 && row < m_model->gridRowCount() ? row : -1;
    if (m_currentRow > 0) {
        const int index = m_currentRow - 1;
        QScrollBar *bar = verticalScrollBar();
        // This scrolls as little as possible. With value 0, 24 rows visible and row 30 made
        // current, index 29 is at or past 24, so the value becomes 6 and rows 7 to 30 show.
        if (index < bar->value())
            bar->setValue(index);
        else if (index >= bar->value() + fullyVisibleRows())
            bar->setValue(index - fullyVisibleRows() + 1);
    }
    // Scrolling repaints through scrollContentsBy; this covers a highlight that moved without a
    // scroll.
    if (previous != m_currentRow)
        viewport()->update();
}

void LogGridView::updateScrollBars()
{
    const int rows = m_model->rowCount();
    const int visible = fullyVisibleRows();
    QScrollBar *vertical = verticalScrollBar();
    vertical->setPageStep(visible);
    // The maximum lets the last data row come up to the bottom of the viewport; 100 rows with 24
    // visible gives 76.
    const int maximum = std::max(0, rows - visible);
    {
        // Each range change queues a call that lays the scroll area out again: one per row
        // in a flood. A bar that only grows keeps its value and stays shown, so that
        // layout would change nothing.
        const QSignalBlocker unchanged(vertical->maximum() > 0 && maximum >= vertical->maximum()
                                               && vertical->minimum() == 0
                                           ? vertical
                                           : nullptr);
        // The blocker is null, so nothing is muted, whenever the bar shrinks, its minimum is not
        // 0, or its maximum was 0, since the bar may then appear or disappear.
        vertical->setRange(0, maximum);
    }

    const int width = LogGridModel::Columns * m_columnWidth;
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setPageStep(viewport()->width());
    // The horizontal bar works in pixels; a step is a quarter column plus one, so 21 pixels at the
    // default width of 80.
    horizontal->setSingleStep(m_columnWidth / 4 + 1);
    horizontal->setRange(0, std::max(0, width - viewport()->width()));
}

void LogGridView::rowsChanged()
{
    // A current row that shrinking removed is dropped, so painting and keys never use a row that
    // is gone.
    if (m_currentRow >= m_model->gridRowCount())
        m_currentRow = -1;
    updateScrollBars();
    viewport()->update();
}

void LogGridView::rowDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    // Only a change on screen needs a repaint; the recorder mostly writes the last row.
    const int first = topLeft.row() + 1;
    const int last = bottomRight.row() + 1;
    const int top = topGridRow();
    // The bound includes one partly shown row below the full ones. With top 10 and 24 visible,
    // rows 10 to 34 repaint.
    if (last >= top && first < top + fullyVisibleRows() + 1)
        viewport()->update();
}

void LogGridView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// Nothing is moved by pixels: paintEvent derives every position from the scroll value, so a full
// repaint is enough.
void LogGridView::scrollContentsBy(int, int) { viewport()->update(); }

void LogGridView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const QPalette &colours = palette();
    const int x0 = -horizontalScrollBar()->value();
    const int height = viewport()->height();
    const QPen linePen(colours.color(QPalette::Mid));

    const auto drawRow = [&](int row, int y, const QColor &text) {
        for (int column = 0; column < LogGridModel::Columns; ++column) {
            const QRect cell(x0 + column * m_columnWidth, y, m_columnWidth, m_rowHeight);
            painter.setPen(text);
            painter.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             QString::fromStdString(m_model->cellText(column, row)));
            painter.setPen(linePen);
            painter.drawLine(cell.topRight(), cell.bottomRight());
            painter.drawLine(cell.bottomLeft(), cell.bottomRight());
        }
    };

    const int width = LogGridModel::Columns * m_columnWidth;
    const int rows = m_model->gridRowCount();
    int y = m_rowHeight;
    // Only rows from the top down to the viewport's bottom are drawn, so the cost depends on the
    // screen, not on the log's length.
    for (int row = topGridRow(); row < rows && y < height; ++row, y += m_rowHeight) {
        QColor text = colours.color(QPalette::Text);
        if (row == m_currentRow) {
            painter.fillRect(QRect(x0, y, width, m_rowHeight), colours.highlight());
            text = colours.color(QPalette::HighlightedText);
        }
        drawRow(row, y, text);
    }
    // The header last, so it stays on top of everything, fixed while the rows scroll.
    painter.fillRect(QRect(x0, 0, width, m_rowHeight), colours.button());
    drawRow(0, 0, colours.color(QPalette::ButtonText));
}

void LogGridView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int row = gridRowAt(event->position().toPoint());
        // Clicks on the header or below the last row leave the current row as it is.
        if (row >= 1)
            setCurrentGridRow(row);
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void LogGridView::keyPressEvent(QKeyEvent *event)
{
    const int last = m_model->gridRowCount() - 1;
    // With no current row, movement starts from the top visible row, so Down with row 10 at the
    // top selects 11.
    const int current = m_currentRow > 0 ? m_currentRow : topGridRow();
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Up:
        target = current - 1;
        break;
    case Qt::Key_Down:
        target = current + 1;
        break;
    case Qt::Key_PageUp:
        target = current - fullyVisibleRows();
        break;
    case Qt::Key_PageDown:
        target = current + fullyVisibleRows();
        break;
    case Qt::Key_Home:
        target = 1;
        break;
    case Qt::Key_End:
        target = last;
        break;
    default:
        // Not ours: the window's own handlers get it.
        event->ignore();
        return;
    }
    // The target is clamped to 1..last. With only the header there is nothing to select, but the
    // key is still accepted.
    if (last >= 1)
        setCurrentGridRow(std::clamp(target, 1, last));
    event->accept();
}

// The adapter goes through the view, not straight to the model, so setCurrentRow also scrolls and
// highlights.
LogGridAdapter::LogGridAdapter(LogGridView &view)
    : m_view(view)
{
}

int LogGridAdapter::rowCount() const { return m_view.gridModel().gridRowCount(); }

void LogGridAdapter::setRowCount(int rows) { m_view.gridModel().setGridRowCount(rows); }

std::string LogGridAdapter::cellText(int column, int row) const
{
    return m_view.gridModel().cellText(column, row);
}

void LogGridAdapter::setCellText(int column, int row, const std::string &text)
{
    m_view.gridModel().setCellText(column, row, text);
}

// Row 0 or a row outside the grid clears the current row.
void LogGridAdapter::setCurrentRow(int row) { m_view.setCurrentGridRow(row); }

} // namespace kv
