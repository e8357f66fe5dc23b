// Laying out the takeover sheet: a header, then the lanes' blocks, each kept whole on a page.
#include "ui/reports/takeoversheet.h"

#include "ui/reports/replacingfile.h"
#include "ui/reports/takeoversheettext.h"

#include <QDir>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <optional>

namespace kv {

namespace {

// Laid out in pixels at 96 per inch, as the heat report is; a printer's finer pixels are
// reached by scaling.
constexpr int Resolution = 96;
// Block heights in sheet pixels: a relay lane of four legs takes 19 + 4 × 13 + 6 = 77, and an
// individual lane, padded to two rows, takes 19 + 2 × 13 + 6 = 51.
constexpr int RowHeight = 13;
constexpr int LaneHeaderHeight = 19;
constexpr int BlockGap = 6;
constexpr int HeadingHeight = 18;
constexpr int FooterHeight = 22;
constexpr int RefereeHeight = 40;
// Room for a signature above a judge's line, also in a block of one row.
constexpr int MinimumBlockRows = 2;

// Black, and greys for the rules: nothing on the sheet needs colour to be read.
const QColor Ink(0, 0, 0);
const QColor Rule(150, 150, 150);
// Used only for the page footer.
const QColor Muted(90, 90, 90);

// A horizontal slot in sheet pixels, measured from the left margin; drawCell elides text to its
// width.
struct Column
{
    int x;
    int width;
};
// The columns fit the width A4 leaves inside its margins; a narrower page is scaled down.
constexpr int SheetWidth = 680;
constexpr Column LaneColumn { 0, 62 };
// Lies inside LaneColumn's span. The lane label is drawn only on the block's header line, so the
// leg labels of the rows below can use that space.
constexpr Column LegColumn { 10, 48 };
constexpr Column SwimmerColumn { 62, 200 };
constexpr Column MeasurementColumn { 266, 84 };
constexpr Column ReadingColumn { 350, 56 };
constexpr Column VerdictColumn { 416, 70 };
// The left edge of the judge's column. That column runs to the page's right edge, so its width
// follows the page width rather than a constant.
constexpr int JudgeX = 494;
// A long name is set smaller, down to this, before it is cut short.
constexpr int SmallestNamePixels = 9;

// Sized in pixels, so the text scales with the painter's transform in step with the rest of the
// layout.
QFont sheetFont(int pixels, bool bold = false)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    // No ligatures, so that names and words stay letters a search finds.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// One printed line of a lane block. An empty reading makes the line say "No reading" in place of d
// and the verdict.
struct SheetRow
{
    QString leg;
    QString swimmer;
    QString measurement;
    std::optional<EntryReading> reading;
};

struct SheetLane
{
    int lane = 0;
    QString team;
    std::vector<SheetRow> rows;

    int height() const
    {
        // A lane of one row still takes two rows, so the judge has room to sign.
        const int rowCount = std::max(static_cast<int>(rows.size()), MinimumBlockRows);
        return LaneHeaderHeight + rowCount * RowHeight + BlockGap;
    }
};

// Each index is checked against its own container. Short-circuiting means eventOf is reached only
// once the session and event indices are known to be in range.
bool isInStartList(const StartList &startList, const HeatPlace &place)
{
    return place.session < startList.sessions.size()
        && place.event < startList.sessions[place.session].events.size()
        && place.heat < startList.eventOf(place).heats.size();
}

QString athleteName(const StartList &startList, int athleteId)
{
    const MeetAthlete *athlete = startList.athlete(athleteId);
    // An id with no athlete in the start list prints as "Not named" and does not fail.
    return athlete ? athlete->fullName() : QStringLiteral("Not named");
}

// "RSC 1, Riverside Swim Club"; the first alone when the second is not given.
QString commaJoined(const QString &first, const QString &second)
{
    return second.isEmpty() ? first : QStringLiteral("%1, %2").arg(first, second);
}

// The lane's readings as the results file takes them: the first measured entry of the lane.
const MeasuredEntry *readingsOf(const std::vector<MeasuredEntry> &measured, int eventId, int heatId,
                                int lane)
{
    // The first match wins, so a second measured entry for the same event, heat and lane is never
    // shown.
    const auto found = std::find_if(measured.begin(), measured.end(), [&](const MeasuredEntry &m) {
        return m.eventId == eventId && m.heatId == heatId && m.lane == lane;
    });
    return found == measured.end() ? nullptr : &*found;
}

// Builds one row per leg from 1 to event.relayCount, whatever entry.swimmers holds. A leg with no
// swimmer prints "Not named", and a swimmer at a position outside that range is not shown.
SheetLane relayLane(const StartList &startList, const MeetEvent &event, const MeetEntry &entry,
                    const MeasuredEntry *readings)
{
    SheetLane lane;
    lane.lane = entry.lane;
    // A relay without a name is called by its number, e.g. "Relay 2".
    const QString team = entry.relayName.isEmpty()
        ? QStringLiteral("Relay %1").arg(entry.relayNumber)
        : entry.relayName;
    lane.team = commaJoined(team, entry.club);
    for (int position = 1; position <= event.relayCount; ++position) {
        SheetRow row;
        row.leg = QStringLiteral("Leg %1").arg(position);
        const auto swimmer
            = std::find_if(entry.swimmers.begin(), entry.swimmers.end(),
                           [&](const RelaySwimmer &s) { return s.position == position; });
        row.swimmer = swimmer == entry.swimmers.end() ? QStringLiteral("Not named")
                                                      : athleteName(startList, swimmer->athleteId);
        // Leg 1 carries the start reaction. Every later leg's takeover is looked up by that leg's
        // position in readings->takeovers, so a four-leg relay reads takeovers 2, 3 and 4, and a
        // missing key leaves the row unread.
        if (position == 1) {
            row.measurement = QStringLiteral("Start reaction");
            if (readings)
                row.reading = readings->start;
        } else {
            row.measurement = QStringLiteral("Takeover");
            if (readings) {
                const auto takeover = readings->takeovers.find(position);
                if (takeover != readings->takeovers.end())
                    row.reading = takeover->second;
            }
        }
        lane.rows.push_back(std::move(row));
    }
    return lane;
}

// A single row with an empty leg label. The athlete's name also heads the block, joined with the
// club.
SheetLane individualLane(const StartList &startList, const MeetEntry &entry,
                         const MeasuredEntry *readings)
{
    SheetLane lane;
    lane.lane = entry.lane;
    const MeetAthlete *athlete = startList.athlete(entry.athleteId);
    const QString name = athleteName(startList, entry.athleteId);
    // When the athlete is unknown the club is empty, so the team line is the fallback name alone.
    lane.team = commaJoined(name, athlete ? athlete->club : QString());
    SheetRow row;
    row.swimmer = name;
    row.measurement = QStringLiteral("Start reaction");
    if (readings)
        row.reading = readings->start;
    lane.rows.push_back(std::move(row));
    return lane;
}

// Every lane of the heat that has an entry, in lane order, read or not.
std::vector<SheetLane> sheetLanes(const StartList &startList, const HeatPlace &place,
                                  const std::vector<MeasuredEntry> &measured)
{
    const MeetEvent &event = startList.eventOf(place);
    const MeetHeat &heat = startList.heat(place);
    std::vector<const MeetEntry *> entries;
    // heat.entries holds indices into startList.entries.
    for (const std::size_t index : heat.entries)
        entries.push_back(&startList.entries[index]);
    // The stable sort orders entries by lane and keeps the start list's order among entries that
    // share a lane.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const MeetEntry *a, const MeetEntry *b) { return a->lane < b->lane; });
    std::vector<SheetLane> lanes;
    for (const MeetEntry *entry : entries) {
        // Readings are matched on event id, heat id and lane, which is why `measured` may hold
        // other heats.
        const MeasuredEntry *readings
            = readingsOf(measured, event.eventId, heat.heatId, entry->lane);
        lanes.push_back(entry->isRelay() ? relayLane(startList, event, *entry, readings)
                                         : individualLane(startList, *entry, readings));
    }
    return lanes;
}

// Text wider than the column is cut with an ellipsis in the painter's current font and centred
// vertically in `height`.
void drawCell(QPainter &painter, const Column &column, int y, int height, const QString &text,
              Qt::Alignment alignment = Qt::AlignLeft)
{
    const QRect cell(column.x, y, column.width, height);
    painter.drawText(cell, alignment | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, cell.width()));
}

// A name in the font `pixels` high, or smaller where that is what makes it fit whole.
void drawFittedCell(QPainter &painter, const Column &column, int y, int height, const QString &text,
                    int pixels, bool bold = false)
{
    // Shrinks one pixel at a time, starting from `pixels`. At SmallestNamePixels it stops even if
    // the text still overflows, and drawCell then elides it. For example, a 13-pixel team name
    // that first fits at 11 is drawn at 11. A start at or below 9 pixels is never shrunk.
    for (int size = pixels;; --size) {
        painter.setFont(sheetFont(size, bold));
        if (size <= SmallestNamePixels
            || painter.fontMetrics().horizontalAdvance(text) <= column.width)
            break;
    }
    drawCell(painter, column, y, height, text);
    // Puts back the requested size so that the caller's next cells are not left in the shrunken
    // font.
    painter.setFont(sheetFont(pixels, bold));
}

// Pages and the pen position on them; every page after the first repeats the column heads.
class SheetPages
{
public:
    // `page`: the area inside the margins, in the sheet's pixels.
    SheetPages(QPagedPaintDevice &device, QPainter &painter, QSize page, QString footer)
        : m_device(device)
        , m_painter(painter)
        , m_footer(std::move(footer))
        , m_width(page.width())
        , m_bottom(page.height() - FooterHeight)
    {
    }

    int width() const { return m_width; }
    int y() const { return m_y; }
    // Does not check against the bottom: callers call ensureRoom before painting anything that
    // must stay on one page.
    void advance(int pixels) { m_y += pixels; }
    // Starts a new page unless `pixels` still fit on this one.
    void ensureRoom(int pixels)
    {
        // A block that ends exactly at m_bottom still fits. m_bottom already excludes
        // FooterHeight, so blocks never enter the footer band.
        if (m_y + pixels <= m_bottom)
            return;
        // The footer goes onto the page being left before newPage, so it carries that page's
        // number; the counter is raised only afterwards.
        finishPage();
        m_device.newPage();
        ++m_page;
        // The header is painted only on the first page, so every later page starts at the top with
        // the column heads.
        m_y = 0;
        paintColumnHeads();
    }
    // Called once by paintTakeoverSheet after the header, and by ensureRoom on each new page. It
    // moves the pen down 20 pixels: the 18-pixel heads plus 2 below their rule.
    void paintColumnHeads()
    {
        m_painter.setPen(Ink);
        m_painter.setFont(sheetFont(11, true));
        drawCell(m_painter, LaneColumn, m_y, HeadingHeight, QStringLiteral("Lane"));
        drawCell(m_painter, SwimmerColumn, m_y, HeadingHeight, QStringLiteral("Swimmer"));
        drawCell(m_painter, MeasurementColumn, m_y, HeadingHeight, QStringLiteral("Measured"));
        drawCell(m_painter, ReadingColumn, m_y, HeadingHeight, QStringLiteral("d"), Qt::AlignRight);
        drawCell(m_painter, VerdictColumn, m_y, HeadingHeight, QStringLiteral("Verdict"));
        // The signature column's width is whatever is left of the page after JudgeX.
        drawCell(m_painter, { JudgeX, m_width - JudgeX }, m_y, HeadingHeight,
                 QStringLiteral("Judge's signature"));
        m_y += HeadingHeight;
        m_painter.drawLine(0, m_y, m_width, m_y);
        m_y += 2;
    }
    void finishPage()
    {
        m_painter.setPen(Muted);
        m_painter.setFont(sheetFont(10));
        // Drawn in the band below m_bottom, from 6 to 22 pixels under it, which stays within
        // FooterHeight.
        m_painter.drawText(QRect(0, m_bottom + 6, m_width, 16), Qt::AlignCenter,
                           QStringLiteral("%1, page %2").arg(m_footer).arg(m_page));
    }

private:
    // The device and painter are held by reference; in paintTakeoverSheet both are locals that
    // outlive this object.
    QPagedPaintDevice &m_device;
    QPainter &m_painter;
    QString m_footer;
    int m_width;
    int m_bottom;
    // The pen's height on the current page, counted from the top of the area inside the margins.
    int m_y = 0;
    int m_page = 1;
};

// Paints its first line at y 0 without reading pages.y(), so it must run first on a fresh page. It
// advances the pen 32 + 22 + 24 = 78 pixels.
void paintHeader(QPainter &painter, SheetPages &pages, const StartList &startList,
                 const HeatPlace &place, const QString &date)
{
    const MeetEvent &event = startList.eventOf(place);
    const MeetHeat &heat = startList.heat(place);
    const int width = pages.width();
    painter.setPen(Ink);
    painter.setFont(sheetFont(20, true));
    painter.drawText(QRect(0, 0, width, 26), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Takeover sheet"));
    painter.setFont(sheetFont(13));
    painter.drawText(QRect(0, 0, width, 26), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Date: %1").arg(date));
    pages.advance(32);

    painter.setFont(sheetFont(15, true));
    // What stands on the left is cut short before it runs into what stands on the right.
    const Column left { 0, width - 150 };
    drawCell(painter, left, pages.y(), 20,
             QStringLiteral("Event %1: %2").arg(event.number).arg(eventDescription(event)));
    // Counts all heats of the event, so the line reads e.g. "Heat 2 of 5".
    painter.drawText(QRect(0, pages.y(), width, 20), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Heat %1 of %2").arg(heat.number).arg(event.heats.size()));
    pages.advance(22);

    painter.setFont(sheetFont(13));
    drawCell(painter, left, pages.y(), 18, commaJoined(startList.meetName, startList.city));
    painter.drawText(QRect(0, pages.y(), width, 18), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Session %1").arg(startList.sessions[place.session].number));
    pages.advance(24);
}

// Expects ensureRoom(lane.height()) just before, so the whole block lands on one page. It draws
// from pages.y() and advances by exactly lane.height(), whatever it drew.
void paintLane(QPainter &painter, SheetPages &pages, const SheetLane &lane)
{
    const int top = pages.y();
    painter.setPen(Rule);
    if (top > 0)
        painter.drawLine(0, top, pages.width(), top);
    painter.setPen(Ink);
    painter.setFont(sheetFont(13, true));
    drawCell(painter, LaneColumn, top + 1, LaneHeaderHeight,
             QStringLiteral("Lane %1").arg(lane.lane));
    // The team line spans from the swimmer column to 8 pixels short of the judge column, 494 − 8 −
    // 62 = 424 pixels, so it does not collide with the signature.
    drawFittedCell(painter, { SwimmerColumn.x, JudgeX - 8 - SwimmerColumn.x }, top + 1,
                   LaneHeaderHeight, lane.team, 13, true);

    int y = top + LaneHeaderHeight;
    for (const SheetRow &row : lane.rows) {
        painter.setFont(sheetFont(11));
        drawCell(painter, LegColumn, y, RowHeight, row.leg);
        drawFittedCell(painter, SwimmerColumn, y, RowHeight, row.swimmer, 11);
        drawCell(painter, MeasurementColumn, y, RowHeight, row.measurement);
        if (row.reading) {
            drawCell(painter, ReadingColumn, y, RowHeight, readingText(*row.reading),
                     Qt::AlignRight);
            // Early stands out by weight too; the word carries it on any copy.
            painter.setFont(sheetFont(11, row.reading->verdict == Verdict::Early));
            drawCell(painter, VerdictColumn, y, RowHeight, verdictTitle(row.reading->verdict));
        } else {
            // With no reading, one note covers the reading and verdict columns, from x 364 to 486
            // (122 pixels wide).
            drawCell(painter,
                     { ReadingColumn.x + 14,
                       VerdictColumn.x + VerdictColumn.width - ReadingColumn.x - 14 },
                     y, RowHeight, QStringLiteral("No reading"));
        }
        y += RowHeight;
    }

    // The judge signs above this line, level with the block's last row.
    const int lineY = top + lane.height() - BlockGap - 3;
    painter.setFont(sheetFont(11));
    const QString judge = QStringLiteral("Judge, lane %1:").arg(lane.lane);
    // The label's box ends 3 pixels below the line, so the words sit on it.
    painter.drawText(QRect(JudgeX, lineY - RowHeight + 3, pages.width() - JudgeX, RowHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, judge);
    // The line starts 6 pixels after the label's text, whatever the lane number's width, and runs
    // to the right edge.
    const int lineX = JudgeX + painter.fontMetrics().horizontalAdvance(judge) + 6;
    painter.drawLine(lineX, lineY, pages.width(), lineY);
    pages.advance(lane.height());
}

// Makes its own room, so the referee's 40-pixel block is never split across pages, even after a
// full page of lanes.
void paintReferee(QPainter &painter, SheetPages &pages)
{
    pages.ensureRoom(RefereeHeight);
    const int lineY = pages.y() + RefereeHeight - 6;
    painter.setPen(Rule);
    painter.drawLine(0, pages.y(), pages.width(), pages.y());
    painter.setPen(Ink);
    painter.setFont(sheetFont(13, true));
    const QString referee = QStringLiteral("Referee:");
    painter.drawText(QRect(0, lineY - 18, pages.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                     referee);
    // The referee's line runs from just after the label to 8 pixels short of the judge column.
    const int lineX = painter.fontMetrics().horizontalAdvance(referee) + 8;
    painter.drawLine(lineX, lineY, JudgeX - 8, lineY);
    pages.advance(RefereeHeight);
}

} // namespace

bool paintTakeoverSheet(QPagedPaintDevice &device, const StartList &startList,
                        const HeatPlace &heat, const std::vector<MeasuredEntry> &measured,
                        const QString &date)
{
    if (!isInStartList(startList, heat))
        return false;
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // The printable area measured at 96 per inch, the sheet's own unit.
    const QRect area = device.pageLayout().paintRectPixels(Resolution);
    // A4 with 15 mm margins leaves about 180 mm, some 680 pixels, so fit is 1. A narrower area
    // gives a fit below 1 and shrinks everything in proportion. Because of the min, the sheet is
    // never enlarged.
    const double fit = std::min(1.0, area.width() * 1.0 / SheetWidth);
    // Maps sheet pixels to device pixels: a 600-dpi printer with fit 1 scales by 6.25.
    painter.scale(device.logicalDpiX() * fit / Resolution, device.logicalDpiY() * fit / Resolution);

    const MeetEvent &event = startList.eventOf(heat);
    // The page in sheet pixels. Dividing by fit enlarges it so that, once scaled, it fills the
    // device's area; fit 0.5 doubles both sides.
    const QSize page(static_cast<int>(area.width() / fit), static_cast<int>(area.height() / fit));
    SheetPages pages(
        device, painter, page,
        QStringLiteral("Event %1, heat %2").arg(event.number).arg(startList.heat(heat).number));
    // The header and then the column heads, in this order, because paintHeader draws at the top of
    // the first page.
    paintHeader(painter, pages, startList, heat, date);
    pages.paintColumnHeads();
    const std::vector<SheetLane> lanes = sheetLanes(startList, heat, measured);
    // An empty heat still gets a line saying so, and the referee's line follows it.
    if (lanes.empty()) {
        painter.setFont(sheetFont(13));
        painter.drawText(QRect(0, pages.y() + 4, pages.width(), 20),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("No entries in this heat."));
        pages.advance(28);
    }
    for (const SheetLane &lane : lanes) {
        // Each lane block is kept whole: a new page starts whenever the block would cross the
        // footer band.
        pages.ensureRoom(lane.height());
        paintLane(painter, pages, lane);
    }
    paintReferee(painter, pages);
    // Paints the last page's footer; earlier footers were painted by ensureRoom.
    pages.finishPage();
    // The painter's end decides the result, so a failure to finish the document reports false.
    return painter.end();
}

QString exportTakeoverSheet(const QString &path, const StartList &startList, const HeatPlace &heat,
                            const std::vector<MeasuredEntry> &measured, const QString &date)
{
    // Checked before the file is opened, so an invalid heat does not touch the target.
    if (!isInStartList(startList, heat))
        return QStringLiteral("%1: the heat is not in the start list")
            .arg(QDir::toNativeSeparators(path));
    ReplacingFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.failure();
    bool painted = false;
    {
        const MeetEvent &event = startList.eventOf(heat);
        QPdfWriter writer(&file);
        // At 96 dpi the writer's logical dpi equals Resolution, so the scale in paintTakeoverSheet
        // reduces to fit.
        writer.setResolution(Resolution);
        writer.setTitle(QStringLiteral("Takeover sheet, event %1, heat %2")
                            .arg(event.number)
                            .arg(startList.heat(heat).number));
        writer.setCreator(QStringLiteral("KV330 Vivido Vizid"));
        // The 15 mm margins leave A4 about 680 pixels wide at 96 dpi, matching SheetWidth.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        painted = paintTakeoverSheet(writer, startList, heat, measured, date);
    }
    // A write that failed is the reason even when the painter noticed it too.
    if (!painted && file.failureNumber() == 0)
        return QStringLiteral("%1: cannot paint the takeover sheet")
            .arg(QDir::toNativeSeparators(path));
    // Empty on success; otherwise the first failure among the writes, the sync and the rename.
    return file.commit();
}

} // namespace kv
