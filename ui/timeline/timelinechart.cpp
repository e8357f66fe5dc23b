// Painting the exchange timeline from its geometry.
#include "ui/timeline/timelinechart.h"

#include "ui/shared/windowstyle.h"
#include "ui/timeline/timelinegeometry.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// A font in the application's default family at a pixel size, unlike the Verdana of the other
// windows.
QFont fontOf(int pixels, bool bold = false)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The largest size up to `pixels` at which the text fits the width, so long names shrink
// instead of running into the next region.
QFont fittedFont(const QString &text, int width, int pixels, bool bold)
{
    // Shrinks one pixel at a time and stops at 9 pixels, so a very long text can still be wider
    // than `width` at that floor.
    while (pixels > 9 && QFontMetrics(fontOf(pixels, bold)).horizontalAdvance(text) > width)
        --pixels;
    return fontOf(pixels, bold);
}

// A rule time of 0 marks an empty slot; infinities and NaN are not times either, so no line or
// label is drawn for them.
bool isTime(double t) { return t != 0.0 && std::isfinite(t); }

// Marks are drawn on whole columns so they land on the columns the geometry computes.
void fillColumns(QPainter &painter, int left, int right, int top, int bottom, const QColor &color)
{
    // A QRect built from two corner points is inclusive, so left == right fills a one-pixel
    // column; reversed bounds fill nothing.
    if (right < left || bottom < top)
        return;
    painter.fillRect(QRect(QPoint(left, top), QPoint(right, bottom)), color);
}

// One rule time ready to draw: the time, its label text, its colour and the layout row the label
// sits in.
struct RuleMark
{
    double time;
    QString label;
    QColor color;
    QRect labelRow;
};

void paintHeader(QPainter &painter, const TimelineLayout &layout, const ExchangeMeasurement &m)
{
    painter.setPen(TimelineColors::Text);
    painter.setFont(fontOf(26, true));
    painter.drawText(layout.differential, Qt::AlignLeft | Qt::AlignVCenter, differentialText(m.d));

    // The defaults describe a measurement with no shown readout, which the badge calls ignored; a
    // shown readout replaces all four with its verdict's colours and texts.
    QColor badge = TimelineColors::IgnoredBadge;
    QColor badgeText = TimelineColors::Text;
    QString verdict = QStringLiteral("ignored (more than 2 s)");
    QString readout = QStringLiteral("Readout unchanged");
    if (m.shown) {
        const VerdictColors colors = verdictColors(m.shown->verdict);
        badge = colors.background;
        badgeText = colors.text;
        verdict = m.shown->verdict == Verdict::Acceptable ? QStringLiteral("Acceptable")
                                                          : QStringLiteral("Early");
        readout = QStringLiteral("Readout  %1").arg(QString::fromStdString(m.shown->text));
    }
    // Antialiasing is on only for the rounded badge and off again before anything else, so the
    // one-column marks drawn later stay on whole pixels.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(badge);
    painter.drawRoundedRect(QRectF(layout.verdictBadge), 6, 6);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(badgeText);
    // The verdict gets the badge's width less 8 pixels on each side, starting from 16 pixels.
    painter.setFont(fittedFont(verdict, layout.verdictBadge.width() - 16, 16, true));
    painter.drawText(layout.verdictBadge, Qt::AlignCenter, verdict);

    painter.setPen(TimelineColors::Text);
    painter.setFont(fontOf(18, true));
    painter.drawText(layout.readoutText, Qt::AlignLeft | Qt::AlignVCenter, readout);

    QString pair;
    if (m.rule) {
        pair = QStringLiteral("d = %1 \u2212 %2")
                   .arg(slotName(m.rule->first), slotName(m.rule->second));
    } else {
        pair = QStringLiteral("No pair rule for %1 / %2")
                   .arg(deviceKindText(m.input1Type), deviceKindText(m.input2Type));
    }
    // A negative threshold is printed with its sign, e.g. -0.2 gives "accepted from -0.200 s"; a
    // zero or positive threshold always prints 0.000.
    pair += m.threshold < 0
        ? QString::asprintf("      accepted from %+.3f s (takeover tolerance)", m.threshold)
        : QStringLiteral("      accepted from 0.000 s");
    painter.setPen(TimelineColors::Muted);
    painter.setFont(fontOf(12));
    painter.drawText(layout.pairText, Qt::AlignLeft | Qt::AlignVCenter, pair);
}

void paintGrid(QPainter &painter, const TimelineLayout &layout, const TimelineScale &scale,
               double origin)
{
    // One grey column across the full plot height per tick; painted before the band and lanes so
    // they lie over it.
    for (const TimelineTick &tick : ticksFor(scale, origin, tickStepMs(scale))) {
        const int x = scale.columnOf(tick.time);
        fillColumns(painter, x, x, layout.plot.top(), layout.plot.bottom(), TimelineColors::Grid);
    }
}

void paintAxis(QPainter &painter, const TimelineLayout &layout, const TimelineScale &scale,
               double origin, const ExchangeMeasurement &m)
{
    // The same ticks as the grid, so each label sits under its grid line.
    const auto ticks = ticksFor(scale, origin, tickStepMs(scale));
    const QRect &plot = layout.plot;
    painter.setPen(TimelineColors::Frame);
    // Shrunk by one pixel so the one-pixel outline stays inside the plot rectangle; the line after
    // it divides the two lanes at lane 2's top.
    painter.drawRect(plot.adjusted(0, 0, -1, -1));
    painter.drawLine(plot.left(), layout.lanes[2].top(), plot.right(), layout.lanes[2].top());

    const int baseline = layout.axis.top();
    // A baseline across the plot; each tick then gets a 6-pixel stub below it and a label centred
    // under its column with 2 pixels spare on each side.
    fillColumns(painter, plot.left(), plot.right(), baseline, baseline, TimelineColors::Muted);
    painter.setFont(fontOf(11));
    painter.setPen(TimelineColors::Text);
    const QFontMetrics metrics(painter.font());
    for (const TimelineTick &tick : ticks) {
        const int x = scale.columnOf(tick.time);
        fillColumns(painter, x, x, baseline, baseline + 5, TimelineColors::Muted);
        const QString text = tickLabel(tick.offsetMs);
        const int width = metrics.horizontalAdvance(text);
        painter.drawText(QRect(x - width / 2 - 2, baseline + 7, width + 4, metrics.height()),
                         Qt::AlignCenter, text);
    }
    // The unit names the second slot only when there is a rule and a second time, the case in
    // which that time is the axis origin.
    QString unit = QStringLiteral("ms");
    if (m.rule && isTime(m.secondTime))
        unit = QStringLiteral("ms from %1").arg(slotName(m.rule->second));
    painter.setPen(TimelineColors::Muted);
    painter.setFont(fontOf(10));
    // The unit sits in lane 2's label column at the axis height, right-aligned and wrapped, just
    // left of the tick labels.
    painter.drawText(QRect(layout.laneLabels[2].left(), baseline + 4, layout.laneLabels[2].width(),
                           layout.axis.height()),
                     Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, unit);
}

void paintLane(QPainter &painter, const TimelineLayout &layout, const TimelineScale &scale,
               const ExchangeMeasurement &m, int input)
{
    // `input` is 1 or 2 and indexes the layout arrays, events and dropped counts directly; index 0
    // of the layout arrays is unused.
    const auto i = static_cast<std::size_t>(input);
    const QRect band = barBand(layout.lanes[i]);
    const auto &events = m.events[i];
    // Bars go down first so the press and release edges drawn next lie on top; barRect clips open
    // intervals to the plot's edges.
    for (const PressInterval &interval : pressIntervals(events)) {
        if (const auto bar = barRect(interval, scale, band.top(), band.height()))
            painter.fillRect(*bar, TimelineColors::PressBar);
    }
    for (const RecordedEvent &event : events) {
        // Skipped because columnOf would place them outside the plot; the off-view counts below
        // report them instead.
        if (!scale.range().contains(event.clockTime))
            continue;
        const int x = scale.columnOf(event.clockTime);
        const bool press = event.kind == EventKind::Down;
        // Edges reach 5 pixels above and below the bar so they stay visible over its ends.
        fillColumns(painter, x, x, band.top() - 5, band.bottom() + 5,
                    press ? TimelineColors::PressEdge : TimelineColors::ReleaseEdge);
    }

    const InputType type = input == 1 ? m.input1Type : m.input2Type;
    const QRect label = layout.laneLabels[i];
    const QString name = laneLabel(input, type);
    painter.setPen(TimelineColors::Text);
    painter.setFont(fittedFont(name, label.width() - 4, 13, true));
    // The name's rectangle ends 9 pixels below the lane's middle and the note's starts 12 below
    // it, so the two never overlap.
    painter.drawText(label.adjusted(0, 0, 0, -label.height() / 2 + 9),
                     Qt::AlignLeft | Qt::AlignBottom, name);

    // Events outside the view are not drawn; say so, so the lane is not mistaken for quiet.
    const auto before = std::count_if(events.begin(), events.end(), [&](const RecordedEvent &e) {
        return e.clockTime < scale.range().start;
    });
    const auto after = std::count_if(events.begin(), events.end(), [&](const RecordedEvent &e) {
        return e.clockTime > scale.range().end;
    });
    painter.setPen(TimelineColors::Muted);
    painter.setFont(fontOf(10));
    const QRect note = label.adjusted(0, label.height() / 2 + 12, 0, 0);
    QStringList parts;
    // Dropped events are added to the earlier count; both are widened to long long before adding.
    const auto earlier
        = static_cast<long long>(before) + static_cast<long long>(m.droppedEvents[i]);
    if (earlier > 0)
        parts << QStringLiteral("%1 earlier").arg(earlier);
    if (after > 0)
        parts << QStringLiteral("%1 later").arg(after);
    if (!parts.isEmpty())
        painter.drawText(note, Qt::AlignLeft | Qt::AlignTop,
                         parts.join(QStringLiteral(", ")) + QStringLiteral(" event(s) off view"));
}

void paintRuleMark(QPainter &painter, const TimelineLayout &layout, const TimelineScale &scale,
                   const RuleMark &mark, bool labelToTheRight)
{
    const int x = scale.columnOf(mark.time);
    // A three-column line from the top of its label row down to the plot's bottom, so it crosses
    // both lanes.
    fillColumns(painter, x - 1, x + 1, mark.labelRow.top(), layout.plot.bottom(), mark.color);

    painter.setFont(fontOf(12, true));
    const QFontMetrics metrics(painter.font());
    // Four pixels of slack beyond the text's advance.
    const int width = metrics.horizontalAdvance(mark.label) + 4;
    const QRect &row = mark.labelRow;
    // Near an edge the label goes to the other side of its line rather than across it.
    if (labelToTheRight && x + 6 + width > row.right())
        labelToTheRight = false;
    else if (!labelToTheRight && x - 6 - width < row.left())
        labelToTheRight = true;
    int left = labelToTheRight ? x + 6 : x - 6 - width;
    // Clamped into the row; the max keeps the upper bound at least row.left(), so a label wider
    // than the row starts at its left edge instead of giving std::clamp an inverted range.
    left = std::clamp(left, row.left(), std::max(row.left(), row.right() - width));
    painter.setPen(mark.color);
    painter.drawText(QRect(left, row.top(), width, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     mark.label);
}

void paintLegend(QPainter &painter, const TimelineLayout &layout)
{
    painter.setFont(fontOf(11));
    const QFontMetrics metrics(painter.font());
    int x = layout.legend.left();
    const int top = layout.legend.top() + 3;
    const int height = layout.legend.height() - 6;
    // Each entry draws its swatch, steps 5 pixels, writes its text and steps past it plus an
    // 18-pixel gap, so entries run left to right without wrapping.
    const auto entry = [&](const QColor &color, int swatchWidth, const QString &text) {
        painter.fillRect(QRect(x, top, swatchWidth, height), color);
        x += swatchWidth + 5;
        painter.setPen(TimelineColors::Muted);
        painter.drawText(QRect(x, layout.legend.top(), metrics.horizontalAdvance(text) + 2,
                               layout.legend.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
        x += metrics.horizontalAdvance(text) + 18;
    };
    // Swatch widths echo the marks: wide for the bar and band, 2 pixels for the edges, 3 for the
    // rule lines.
    entry(TimelineColors::PressBar, 18, QStringLiteral("pressed"));
    entry(TimelineColors::PressEdge, 2, QStringLiteral("press"));
    entry(TimelineColors::ReleaseEdge, 2, QStringLiteral("release"));
    entry(TimelineColors::ToleranceBand, 18, QStringLiteral("tolerance band"));
    entry(TimelineColors::FirstTime, 3, QStringLiteral("first time of d"));
    entry(TimelineColors::SecondTime, 3, QStringLiteral("second time of d"));
}

} // namespace

void paintTimeline(QPainter &painter, QSize size, const ExchangeMeasurement *measurement)
{
    // save and restore leave the caller's painter state as it was; both ways out restore first.
    painter.save();
    // The whole area is filled first, which the widget's opaque-paint attribute relies on.
    painter.fillRect(QRect(QPoint(0, 0), size), TimelineColors::Background);
    if (!measurement) {
        painter.setPen(TimelineColors::Muted);
        painter.setFont(fontOf(20));
        painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter,
                         QStringLiteral("No differential yet"));
        painter.restore();
        return;
    }
    const ExchangeMeasurement &m = *measurement;
    // Layout, then the scale from it, then the origin from the scale's range: each step needs the
    // one before.
    const TimelineLayout layout = layoutTimeline(size);
    const TimelineScale scale = scaleFor(m, layout);
    const double origin = axisOriginFor(m, scale.range());

    // Paint order is layering: header, grid, tolerance band over the grid, frame and axis, lanes,
    // rule marks, legend.
    paintHeader(painter, layout, m);
    paintGrid(painter, layout, scale, origin);
    if (const auto band = toleranceBandFor(m)) {
        // The band's columns come from columnOf, so its right edge falls on the same column as the
        // second rule line.
        fillColumns(painter, scale.columnOf(band->start), scale.columnOf(band->end),
                    layout.plot.top(), layout.plot.bottom(), TimelineColors::ToleranceBand);
    }
    paintAxis(painter, layout, scale, origin, m);
    paintLane(painter, layout, scale, m, 1);
    paintLane(painter, layout, scale, m, 2);

    if (m.rule) {
        const RuleMark first { m.firstTime,
                               QStringLiteral("%1  %2").arg(slotName(m.rule->first),
                                                            clockTimeText(m.firstTime)),
                               TimelineColors::FirstTime, layout.firstLabelRow };
        const RuleMark second { m.secondTime,
                                QStringLiteral("%1  %2").arg(slotName(m.rule->second),
                                                             clockTimeText(m.secondTime)),
                                TimelineColors::SecondTime, layout.secondLabelRow };
        // The later time's label reads to the right of its line, the earlier one's to the
        // left, so the two never cover each other.
        const bool firstIsLater = m.firstTime >= m.secondTime;
        // The second mark is drawn before the first, so when both share a column the first line is
        // on top. E.g. first 10.3, second 10.0: the first label reads right of its line, the
        // second left.
        if (isTime(m.secondTime))
            paintRuleMark(painter, layout, scale, second, !firstIsLater);
        if (isTime(m.firstTime))
            paintRuleMark(painter, layout, scale, first, firstIsLater);
    }
    paintLegend(painter, layout);
    painter.restore();
}

TimelineChart::TimelineChart(QWidget *parent)
    : QWidget(parent)
{
    // paintTimeline fills every pixel, so Qt need not erase the background before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The chart takes no keyboard focus.
    setFocusPolicy(Qt::NoFocus);
}

void TimelineChart::setMeasurement(const std::optional<ExchangeMeasurement> &measurement)
{
    // Stores a copy; update() schedules the repaint rather than painting now, so several calls
    // before it runs paint once.
    m_measurement = measurement;
    update();
}

QImage TimelineChart::renderImage() const
{
    // RGB32 has no alpha; pre-filled with the background and painted by the same function as the
    // screen, so the image matches what is shown.
    QImage image(size(), QImage::Format_RGB32);
    image.fill(TimelineColors::Background);
    QPainter painter(&image);
    paintTimeline(painter, size(), m_measurement ? &*m_measurement : nullptr);
    return image;
}

// At 900 by 320 the plot spans columns 190 to 880 and rows 112 to 261.
QSize TimelineChart::sizeHint() const { return { 900, 320 }; }

// layoutTimeline lays out any smaller size as this one anyway.
QSize TimelineChart::minimumSizeHint() const { return { MinimumChartWidth, MinimumChartHeight }; }

void TimelineChart::paintEvent(QPaintEvent *)
{
    // Repaints the whole chart whatever region the event names.
    QPainter painter(this);
    paintTimeline(painter, size(), m_measurement ? &*m_measurement : nullptr);
}

} // namespace kv
