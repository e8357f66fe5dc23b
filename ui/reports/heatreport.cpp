// Laying out the heat report on pages.
#include "ui/reports/heatreport.h"

#include "storage/evidencereplay.h"
#include "storage/journalreader.h"
#include "ui/reports/replacingfile.h"
#include "ui/timeline/timelinechart.h"
#include "ui/timeline/timelinegeometry.h"

#include <QDir>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <map>
#include <set>

namespace kv {

namespace {

// The report is laid out in pixels at 96 per inch, as the windows are.
constexpr int Resolution = 96;
// The height of each table row and of the heading row, in report pixels.
constexpr int RowHeight = 18;
// Charts use the timeline's minimum height. They are shrunk only by the same factor as their
// width.
constexpr int ChartHeight = MinimumChartHeight;

// Sizes are in pixels because the report is laid out at Resolution. At 96 per inch, 11 pixels is
// 8.25 points.
QFont reportFont(int pixels, bool bold = false)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    // No ligatures, so the report's words ("Official") stay letters that a search or a
    // results system finds.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

QString fromStd(const std::string &text) { return QString::fromStdString(text); }

// "a, b" of the distinct non-empty values, or "-" when there are none.
QString distinctJoined(const std::vector<HeatReportEntry> &entries, auto valueOf)
{
    // The std::set sorts and removes duplicates, so the order of the entries does not matter.
    // Labels "B", "", "A", "B" give "A, B".
    std::set<QString> values;
    for (const HeatReportEntry &entry : entries) {
        const QString value = valueOf(entry);
        if (!value.isEmpty())
            values.insert(value);
    }
    if (values.empty())
        return QStringLiteral("-");
    QStringList list(values.begin(), values.end());
    return list.join(QStringLiteral(", "));
}

struct TableColumn
{
    const char *title;
    int width;
};
// Widths are in pixels. The fixed widths sum to 566. A width of 0 takes whatever is left up to the
// page's right edge: with the PDF's A4 layout about 680 pixels are usable, leaving the athlete
// about 114.
constexpr TableColumn Columns[]
    = { { "Date", 78 },    { "Time", 86 },    { "Measurement", 110 }, { "d (ms)", 52 },
        { "Readout", 56 }, { "Verdict", 72 }, { "Heat", 40 },         { "Lane", 40 },
        { "Leg", 32 },     { "Athlete", 0 } };

// Cells come in Columns order, because painting looks up Columns[c] by the cell's index. A row
// that is not shown reads "ignored" in the verdict column.
QStringList cellsOf(const HeatReportEntry &entry)
{
    const HistoryRow &row = entry.row;
    return { fromStd(isoDateText(row.day())),
             fromStd(timeOfDayText(row.secondEdgeMs())),
             QString::fromLatin1(measurementKindName(row.kind())),
             fromStd(signedMillisecondsText(row.dMs)),
             fromStd(std::string(row.readout())),
             row.shown ? fromStd(verdictText(row)) : QStringLiteral("ignored"),
             fromStd(entry.labels[LabelField::Heat]),
             fromStd(entry.labels[LabelField::Lane]),
             fromStd(entry.labels[LabelField::Leg]),
             fromStd(entry.labels[LabelField::Athlete]) };
}

// Pages and the pen position on them.
class ReportPages
{
public:
    ReportPages(QPagedPaintDevice &device, QPainter &painter)
        : m_device(device)
        , m_painter(painter)
        , m_area(device.pageLayout().paintRectPixels(Resolution))
    {
        // Only the paint rectangle's size is used, and positions are measured from 0.
        m_area.moveTo(0, 0);
        // The last 24 pixels are kept for the page number, so rows end at m_bottom. On the A4
        // layout the rectangle is about 1009 pixels high, which puts m_bottom at 984.
        m_bottom = m_area.bottom() - 24; // the page number's line
    }

    int width() const { return m_area.width(); }
    int y() const { return m_y; }
    void advance(int pixels) { m_y += pixels; }
    // Starts a new page unless `pixels` still fit on this one; true when it did.
    bool ensureRoom(int pixels)
    {
        // For example, with m_bottom at 984, a row at y 970 needs 988, so it moves to a new page.
        if (m_y + pixels <= m_bottom)
            return false;
        newPage();
        return true;
    }
    void newPage()
    {
        // The number goes on the page being left, before the device starts the next one. The final
        // page gets its number from the explicit finishPage at the end of painting.
        finishPage();
        m_device.newPage();
        ++m_page;
        m_y = 0;
    }
    void finishPage()
    {
        // Changes the painter's font and pen, so every caller sets its own again after a possible
        // page break.
        m_painter.setFont(reportFont(10));
        m_painter.setPen(TimelineColors::Muted);
        m_painter.drawText(QRect(0, m_bottom + 6, m_area.width(), 16), Qt::AlignCenter,
                           QStringLiteral("Page %1").arg(m_page));
    }

private:
    QPagedPaintDevice &m_device;
    QPainter &m_painter;
    QRect m_area;
    int m_bottom = 0;
    int m_y = 0;
    int m_page = 1;
};

void paintTableHeader(QPainter &painter, ReportPages &pages)
{
    painter.setFont(reportFont(11, true));
    painter.setPen(TimelineColors::Text);
    int x = 0;
    for (const TableColumn &column : Columns) {
        // A zero-width column reaches the page's edge. Its text is inset 2 pixels on each side.
        const int width = column.width > 0 ? column.width : pages.width() - x;
        painter.drawText(QRect(x + 2, pages.y(), width - 4, RowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(column.title));
        x += width;
    }
    pages.advance(RowHeight);
    painter.setPen(TimelineColors::Frame);
    // A rule under the headings, then 2 pixels of space before the first row.
    painter.drawLine(0, pages.y(), pages.width(), pages.y());
    pages.advance(2);
}

} // namespace

// Entries follow the order of indices. Wanted keys are grouped per journal file so that each file
// is replayed once. Evidence is then attached by file and key, and rows with no match keep
// std::nullopt.
std::vector<HeatReportEntry> heatReportEntries(const MeasurementHistory &history,
                                               const std::vector<std::size_t> &indices)
{
    std::vector<HeatReportEntry> entries;
    entries.reserve(indices.size());
    std::map<std::uint32_t, MeasurementKeys> wantedPerFile;
    for (const std::size_t index : indices) {
        const HistoryRow &row = history.row(index);
        entries.push_back({ row, history.labels(index), std::nullopt });
        wantedPerFile[row.file].insert(row.key);
    }
    std::map<std::uint32_t, ReplayedMeasurements> replayed;
    for (const auto &[file, keys] : wantedPerFile) {
        // A file that cannot be replayed is left out of replayed, so its rows get no evidence and
        // later show the notice instead of a chart.
        if (auto day = replayJournalFile(history.filePath(file), keys))
            replayed[file] = std::move(*day);
    }
    for (HeatReportEntry &entry : entries) {
        const auto day = replayed.find(entry.row.file);
        if (day == replayed.end())
            continue;
        const auto found = day->second.find(entry.row.key);
        if (found != day->second.end())
            entry.evidence = found->second;
    }
    return entries;
}

bool paintHeatReport(QPagedPaintDevice &device, const std::vector<HeatReportEntry> &entries)
{
    QPainter painter;
    // Nothing is drawn when the device cannot be painted on.
    if (!painter.begin(&device))
        return false;
    ReportPages pages(device, painter);

    painter.setPen(TimelineColors::Text);
    painter.setFont(reportFont(22, true));
    painter.drawText(QRect(0, 0, pages.width(), 32), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Heat report"));
    pages.advance(40);
    // Takes the minimum and maximum over all entries, since the entries need not be in date order.
    // A single day gives one date, and no entries give "-".
    const QString dates = [&] {
        if (entries.empty())
            return QStringLiteral("-");
        std::int32_t first = entries.front().row.day();
        std::int32_t last = first;
        for (const HeatReportEntry &entry : entries) {
            first = std::min(first, entry.row.day());
            last = std::max(last, entry.row.day());
        }
        return first == last ? fromStd(isoDateText(first))
                             : QStringLiteral("%1 to %2")
                                   .arg(fromStd(isoDateText(first)), fromStd(isoDateText(last)));
    }();
    const std::pair<QString, QString> header[] = {
        { QStringLiteral("Event"),
          distinctJoined(
              entries,
              [](const HeatReportEntry &e) { return fromStd(e.labels[LabelField::Event]); }) },
        { QStringLiteral("Date"), dates },
        { QStringLiteral("Device pair"),
          distinctJoined(entries,
                         [](const HeatReportEntry &e) {
                             // Each entry's pair becomes "X / Y", and the distinct pairs are then
                             // joined with commas.
                             return QStringLiteral("%1 / %2").arg(
                                 fromStd(deviceTypeName(e.row.input1Type)),
                                 fromStd(deviceTypeName(e.row.input2Type)));
                         }) },
        { QStringLiteral("Measurements"), QString::number(entries.size()) },
    };
    // The names sit in a 120-pixel column with their values to the right, 22 pixels per line.
    for (const auto &[name, value] : header) {
        painter.setFont(reportFont(13, true));
        painter.drawText(QRect(0, pages.y(), 120, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         name + ':');
        painter.setFont(reportFont(13));
        painter.drawText(QRect(120, pages.y(), pages.width() - 120, 20),
                         Qt::AlignLeft | Qt::AlignVCenter, value);
        pages.advance(22);
    }
    pages.advance(12);

    paintTableHeader(painter, pages);
    for (const HeatReportEntry &entry : entries) {
        // A row that does not fit starts a new page, and the column headings are repeated at its
        // top.
        if (pages.ensureRoom(RowHeight))
            paintTableHeader(painter, pages);
        painter.setFont(reportFont(11));
        painter.setPen(TimelineColors::Text);
        const QStringList cells = cellsOf(entry);
        int x = 0;
        for (int c = 0; c < cells.size(); ++c) {
            const int width = Columns[c].width > 0 ? Columns[c].width : pages.width() - x;
            const QRect cell(x + 2, pages.y(), width - 4, RowHeight);
            // Text is elided to the cell's inner width, so a long value ends in an ellipsis
            // instead of running into the next column.
            painter.drawText(
                cell, Qt::AlignLeft | Qt::AlignVCenter,
                painter.fontMetrics().elidedText(cells[c], Qt::ElideRight, cell.width()));
            x += width;
        }
        pages.advance(RowHeight);
    }

    // On a page narrower than MinimumChartWidth, the chart is laid out at that width and
    // chartScale shrinks it to fit. A wider page gives a scale of 1 and a chart as wide as the
    // page.
    const QSize chartSize(std::max(pages.width(), MinimumChartWidth), ChartHeight);
    const double chartScale = std::min(1.0, pages.width() * 1.0 / chartSize.width());
    int number = 0;
    for (const HeatReportEntry &entry : entries) {
        ++number;
        const int chartPixels = static_cast<int>(ChartHeight * chartScale);
        // Reserves the gap, the caption and the scaled chart together, so a caption is never left
        // at the foot of a page without its chart.
        pages.ensureRoom(24 + chartPixels + 16);
        pages.advance(8);
        painter.setFont(reportFont(12, true));
        painter.setPen(TimelineColors::Text);
        const QStringList cells = cellsOf(entry);
        // The first three cells (date, time and measurement kind), then any non-empty heat, lane
        // and leg with lowercased titles, then the athlete.
        QString caption
            = QStringLiteral("%1. %2 %3, %4").arg(number).arg(cells[0], cells[1], cells[2]);
        for (const LabelField field : { LabelField::Heat, LabelField::Lane, LabelField::Leg }) {
            if (!entry.labels[field].empty())
                caption += QStringLiteral(", %1 %2").arg(
                    QString::fromLatin1(labelFieldTitle(field)).toLower(),
                    fromStd(entry.labels[field]));
        }
        if (!entry.labels[LabelField::Athlete].empty())
            caption += QStringLiteral(", ") + fromStd(entry.labels[LabelField::Athlete]);
        painter.drawText(QRect(0, pages.y(), pages.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                         caption);
        pages.advance(22);
        if (entry.evidence) {
            painter.save();
            // Translating and then scaling places the chart's origin at the pen's y and shrinks it
            // by chartScale. restore() undoes both before the frame is drawn in page pixels.
            painter.translate(0, pages.y());
            painter.scale(chartScale, chartScale);
            paintTimeline(painter, chartSize, &*entry.evidence);
            painter.restore();
            painter.setPen(TimelineColors::Frame);
            // The frame matches the chart's scaled size.
            painter.drawRect(QRect(0, pages.y(),
                                   static_cast<int>(chartSize.width() * chartScale) - 1,
                                   chartPixels - 1));
            pages.advance(chartPixels);
        } else {
            painter.setFont(reportFont(11));
            painter.setPen(TimelineColors::Muted);
            painter.drawText(
                QRect(0, pages.y(), pages.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                QStringLiteral("Timeline not available: its journal day cannot be read"));
            pages.advance(22);
        }
    }

    // Keeps the whole signature block (lines, labels and gaps) together on one page.
    pages.ensureRoom(120);
    pages.advance(48);
    painter.setPen(TimelineColors::Text);
    painter.setFont(reportFont(13));
    const int half = pages.width() / 2;
    painter.drawLine(0, pages.y(), half - 24, pages.y());
    painter.drawLine(half, pages.y(), pages.width(), pages.y());
    painter.drawText(QRect(0, pages.y() + 4, half - 24, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Official (name)"));
    painter.drawText(QRect(half, pages.y() + 4, half, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Signature of the official"));
    pages.advance(56);
    painter.drawLine(0, pages.y(), half - 24, pages.y());
    painter.drawText(QRect(0, pages.y() + 4, half - 24, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Date and time"));
    // Numbers the last page, since newPage numbers only the pages it leaves.
    pages.finishPage();
    // Painting succeeds only when the painter also finishes the device.
    return painter.end();
}

QString writeHeatReportPdf(const QString &path, const std::vector<HeatReportEntry> &entries)
{
    ReplacingFile file(path);
    // When opening fails, the file's own failure text is returned.
    if (!file.open(QIODevice::WriteOnly))
        return file.failure();
    bool painted = false;
    {
        QPdfWriter writer(&file);
        // The writer's resolution matches Resolution, so the pixel sizes used in painting are the
        // PDF's.
        writer.setResolution(Resolution);
        writer.setTitle(QStringLiteral("Heat report"));
        writer.setCreator(QStringLiteral("KV330 Vivido Vizid"));
        // A4 portrait with 15 mm margins on each side.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        painted = paintHeatReport(writer, entries);
    }
    // A write that failed is the reason even when the painter noticed it too.
    if (!painted && file.failureNumber() == 0)
        return QStringLiteral("%1: cannot paint the report").arg(QDir::toNativeSeparators(path));
    return file.commit();
}

} // namespace kv
