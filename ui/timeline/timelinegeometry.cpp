// Time ranges, pixel columns, ticks, press bars, regions and texts of the exchange timeline.
#include "ui/timeline/timelinegeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {

namespace {

// The open ends of a PressInterval.
constexpr double Infinity = std::numeric_limits<double>::infinity();
// A slot time of 0 means the slot was empty.
bool isTime(double t) { return t != 0.0 && std::isfinite(t); }

} // namespace

TimeRange viewRangeFor(const ExchangeMeasurement &measurement)
{
    // Rule times and the band's start; the band's end is the second time, already included.
    std::vector<double> marks;
    if (isTime(measurement.firstTime))
        marks.push_back(measurement.firstTime);
    if (isTime(measurement.secondTime))
        marks.push_back(measurement.secondTime);
    if (const auto band = toleranceBandFor(measurement))
        marks.push_back(band->start);
    if (marks.empty()) {
        // No rule times: show where the last things happened.
        double last = 0;
        // Takes the back of each input's events as its last; starts at 0, so with no events at all
        // the view centres on 0.
        for (const auto &events : measurement.events) {
            if (!events.empty())
                last = std::max(last, events.back().clockTime);
        }
        marks.push_back(last);
    }
    const auto [low, high] = std::minmax_element(marks.begin(), marks.end());
    // E.g. first 10.0, second 10.3, threshold -0.2 give marks 10.0, 10.3 and 10.1; margin max(0.1,
    // 0.075) = 0.1, view [9.9, 10.4].
    const double margin = std::max(0.1, (*high - *low) / 4);
    TimeRange view { *low - margin, *high + margin };
    // Equal times 10.0: margin 0.1 gives [9.9, 10.1], span 0.2, widened about 10.0 to [9.8, 10.2].
    if (view.span() < MinimumViewSpan) {
        const double middle = (view.start + view.end) / 2;
        view = { middle - MinimumViewSpan / 2, middle + MinimumViewSpan / 2 };
    }
    return view;
}

double axisOriginFor(const ExchangeMeasurement &measurement, const TimeRange &view)
{
    // The second time wins, so in the example above the ticks count milliseconds from 10.3.
    if (isTime(measurement.secondTime))
        return measurement.secondTime;
    if (isTime(measurement.firstTime))
        return measurement.firstTime;
    return (view.start + view.end) / 2;
}

std::optional<TimeRange> toleranceBandFor(const ExchangeMeasurement &measurement)
{
    // Only a negative threshold with a second time gives a band: threshold -0.2 and second 10.3
    // give [10.1, 10.3].
    if (measurement.threshold >= 0.0 || !isTime(measurement.secondTime))
        return std::nullopt;
    return TimeRange { measurement.secondTime + measurement.threshold, measurement.secondTime };
}

TimelineScale::TimelineScale(TimeRange range, int left, int width)
    : m_range(range)
    , m_left(left)
    , m_width(std::max(1, width))
{
}

double TimelineScale::xOf(double t) const
{
    const double span = m_range.span();
    // A zero, negative or NaN span maps every time to the middle column.
    if (!(span > 0))
        return m_left + m_width / 2.0;
    // E.g. range [9.9, 10.4], left 190, width 690: t = 10.15 gives 190 + 0.5 * 690 = 535.
    return m_left + (t - m_range.start) / span * m_width;
}

int TimelineScale::columnOf(double t) const { return static_cast<int>(std::lround(xOf(t))); }

long long tickStepMs(const TimelineScale &scale)
{
    const double spanMs = scale.range().span() * 1000.0;
    // With a zero span the step is chosen at 1 pixel per millisecond, which gives 100.
    const double pixelsPerMs = spanMs > 0 ? scale.width() / spanMs : 1.0;
    long long step = 10;
    // 10, 50, 100, 500, ...: alternate factors of 5 and 2. The bound keeps a degenerate
    // range from overflowing the step; a whole day needs far less.
    constexpr long long largestStep = 1'000'000'000'000'000LL;
    // E.g. width 690 over 1 s gives 0.69 px/ms: 10 ms is 6.9 px, 50 is 34.5, 100 is 69 >= 56, so
    // the step is 100.
    for (int i = 0; step < largestStep && static_cast<double>(step) * pixelsPerMs < MinimumTickGap;
         ++i)
        step *= (i % 2 == 0) ? 5 : 2;
    return step;
}

std::vector<TimelineTick> ticksFor(const TimelineScale &scale, double origin, long long stepMs)
{
    std::vector<TimelineTick> ticks;
    if (stepMs <= 0)
        return ticks;
    const TimeRange &range = scale.range();
    const double step = static_cast<double>(stepMs) / 1000.0;
    // Counted in whole steps from the origin so 0 is always a tick and labels do not
    // drift with the floating-point sum.
    const auto first = static_cast<long long>(std::ceil((range.start - origin) / step - 1e-9));
    const auto last = static_cast<long long>(std::floor((range.end - origin) / step + 1e-9));
    for (long long k = first; k <= last; ++k)
        ticks.push_back({ origin + static_cast<double>(k) * step, k * stepMs });
    return ticks;
}

bool PressInterval::openStart() const { return from == -Infinity; }

bool PressInterval::openEnd() const { return to == Infinity; }

std::vector<PressInterval> pressIntervals(const std::vector<RecordedEvent> &events)
{
    std::vector<PressInterval> intervals;
    // Start of the open press, if any; another Down while pressed keeps the first time.
    std::optional<double> pressedSince;
    bool anyEvent = false;
    for (const RecordedEvent &event : events) {
        if (event.kind == EventKind::Down) {
            if (!pressedSince)
                pressedSince = event.clockTime;
        } else if (pressedSince) {
            intervals.push_back({ *pressedSince, event.clockTime });
            pressedSince.reset();
        } else if (!anyEvent) {
            // Released first: the input was already pressed when the collection began.
            intervals.push_back({ -Infinity, event.clockTime });
        }
        anyEvent = true;
    }
    // A Down never released runs to +infinity.
    if (pressedSince)
        intervals.push_back({ *pressedSince, Infinity });
    return intervals;
}

std::optional<QRect> barRect(const PressInterval &interval, const TimelineScale &scale, int top,
                             int height)
{
    const TimeRange &range = scale.range();
    // Entirely outside the range, nothing is drawn; an interval only touching an edge still is.
    if (interval.to < range.start || interval.from > range.end)
        return std::nullopt;
    // Ends at or beyond the range, infinite ones included, clip to the scale's first or last
    // column; columnOf is only used for ends inside.
    const int left = interval.from <= range.start ? scale.left() : scale.columnOf(interval.from);
    const int right
        = interval.to >= range.end ? scale.left() + scale.width() : scale.columnOf(interval.to);
    // The max keeps right >= left, so a bar is at least one column wide; the inclusive corners
    // give exactly `height` rows.
    return QRect(QPoint(left, top), QPoint(std::max(left, right), top + height - 1));
}

TimelineLayout layoutTimeline(QSize size)
{
    // Smaller sizes are laid out at the minimum, so regions may run past a smaller widget's edges.
    const int width = std::max(size.width(), MinimumChartWidth);
    const int height = std::max(size.height(), MinimumChartHeight);
    constexpr int margin = 12;
    constexpr int labelColumn = 170;
    // 190 pixels: the margin, the lane-label column and an 8-pixel gap.
    constexpr int plotLeft = margin + labelColumn + 8;
    const int plotRight = width - 20; // room for half of the last tick label

    TimelineLayout layout;
    layout.differential = QRect(margin, 8, 250, 44);
    layout.verdictBadge = QRect(layout.differential.right() + 10, 14, 200, 32);
    layout.readoutText = QRect(layout.verdictBadge.right() + 14, 8,
                               std::max(0, width - margin - layout.verdictBadge.right() - 14), 44);
    layout.pairText = QRect(margin, 54, width - 2 * margin, 16);
    layout.firstLabelRow = QRect(plotLeft, 74, plotRight - plotLeft + 1, 18);
    layout.secondLabelRow = QRect(plotLeft, 92, plotRight - plotLeft + 1, 18);

    const int lanesTop = 112;
    const int lanesBottom = height - 58;
    layout.plot = QRect(QPoint(plotLeft, lanesTop), QPoint(plotRight, lanesBottom - 1));
    // The lanes split the plot and lane 2 takes any odd leftover row. E.g. at 900 by 320 the plot
    // covers rows 112 to 261, height 150, so lanes run 112 to 186 and 187 to 261.
    const int laneHeight = layout.plot.height() / 2;
    for (int input = 1; input <= 2; ++input) {
        const int top = lanesTop + (input - 1) * laneHeight;
        const int bottom = input == 2 ? lanesBottom - 1 : top + laneHeight - 1;
        layout.lanes[input] = QRect(QPoint(plotLeft, top), QPoint(plotRight, bottom));
        layout.laneLabels[input]
            = QRect(QPoint(margin, top), QPoint(margin + labelColumn - 1, bottom));
    }
    layout.axis = QRect(plotLeft, lanesBottom, plotRight - plotLeft + 1, 30);
    layout.legend = QRect(margin, height - 24, width - 2 * margin, 18);
    return layout;
}

QRect barBand(const QRect &lane)
{
    // E.g. lane height 75: a bar 37 rows high starting 19 rows down; never less than 2 rows.
    const int height = std::max(2, lane.height() / 2);
    return QRect(lane.left(), lane.top() + (lane.height() - height) / 2, lane.width(), height);
}

TimelineScale scaleFor(const ExchangeMeasurement &measurement, const TimelineLayout &layout)
{
    // One less than the plot's width because columns run inclusive from left to left + width, so
    // the range's end lands on plot.right().
    return TimelineScale(viewRangeFor(measurement), layout.plot.left(), layout.plot.width() - 1);
}

QString deviceKindText(InputType type)
{
    const std::string_view name = deviceKindName(type);
    // An empty name from deviceKindName gives "Type <n>" with the type's number.
    return name.empty() ? QStringLiteral("Type %1").arg(type)
                        : QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QString laneLabel(int input, InputType type)
{
    return QStringLiteral("Input %1 - %2").arg(input).arg(deviceKindText(type));
}

QString slotName(const SlotRef &slot)
{
    // Any kind other than DownBurstStart reads as a last release.
    return (slot.kind == SlotKind::DownBurstStart ? QStringLiteral("first press of input %1")
                                                  : QStringLiteral("last release of input %1"))
        .arg(slot.input);
}

QString differentialText(double d) { return QString::asprintf("d = %+.3f s", d); }

QString clockTimeText(double t)
{
    const long long ms = std::llround(t * 1000.0);
    const long long day = 24LL * 3600 * 1000;
    // The double modulo keeps the remainder in 0 to day - 1 for negative times: t = -0.001 gives
    // 86 399 999 ms, "23:59:59.999".
    const long long inDay = ((ms % day) + day) % day;
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", inDay / 3'600'000, inDay / 60'000 % 60,
                             inDay / 1000 % 60, inDay % 1000);
}

QString tickLabel(long long offsetMs)
{
    // Zero gets no sign; any other offset gets "+" or "-".
    return offsetMs == 0 ? QStringLiteral("0") : QString::asprintf("%+lld", offsetMs);
}

} // namespace kv
