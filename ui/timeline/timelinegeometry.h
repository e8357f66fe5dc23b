// Where the exchange timeline puts things: the time range in view, times to pixel columns,
// axis ticks, press bars, the chart's regions and its texts. No painting here.
#pragma once

#include "core/timelinerecorder.h"

#include <QRect>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace kv {

// A time range in seconds since local midnight, start <= end.
struct TimeRange
{
    double start = 0;
    double end = 0;
    double span() const { return end - start; }
    bool contains(double t) const { return t >= start && t <= end; }
};

// The narrowest range the chart shows, in seconds, so close times stay apart.
inline constexpr double MinimumViewSpan = 0.4;

// The range drawn for a measurement: both rule times and the tolerance band, a margin
// of a quarter of their distance (at least 0.1 s) on each side, widened about its middle
// to MinimumViewSpan. Without rule times it centres on the last event, or on 0.
TimeRange viewRangeFor(const ExchangeMeasurement &measurement);

// The time the axis counts its milliseconds from: the second rule time, else the first,
// else the middle of the view.
double axisOriginFor(const ExchangeMeasurement &measurement, const TimeRange &view);

// The tolerance band [secondTime + threshold, secondTime]; empty when the threshold is 0
// or the second time is missing.
std::optional<TimeRange> toleranceBandFor(const ExchangeMeasurement &measurement);

// Maps times in a range linearly onto the pixel columns [left, left + width].
class TimelineScale
{
public:
    TimelineScale(TimeRange range, int left, int width);

    const TimeRange &range() const { return m_range; }
    int left() const { return m_left; }
    int width() const { return m_width; }
    // The exact x of a time; outside [left, left + width] for times outside the range.
    double xOf(double t) const;
    // The pixel column a mark at t is drawn in (xOf rounded to the nearest column).
    int columnOf(double t) const;

private:
    TimeRange m_range;
    int m_left;
    int m_width;
};

// One axis tick: its time and its label value, milliseconds from the axis origin.
struct TimelineTick
{
    double time;
    long long offsetMs;
};

// Tick steps run 10, 50, 100, 500, 1000, 5000 ... ms: the smallest step whose ticks stay
// at least MinimumTickGap pixels apart on the scale.
inline constexpr int MinimumTickGap = 56;
long long tickStepMs(const TimelineScale &scale);
// Ticks at origin + k * step inside the scale's range, left to right.
std::vector<TimelineTick> ticksFor(const TimelineScale &scale, double origin, long long stepMs);

// A pressed stretch of one input. An open start (from = -infinity) is a release whose
// press came before the collected events; an open end (to = +infinity) is a press that
// no release followed.
struct PressInterval
{
    double from;
    double to;
    bool openStart() const;
    bool openEnd() const;
};

// The press intervals of one input's events in recorded order: from a Down to the next
// Up. Repeated Downs while pressed belong to the same interval.
std::vector<PressInterval> pressIntervals(const std::vector<RecordedEvent> &events);

// The bar of an interval between pixel rows top and top + height, clipped to the scale's
// columns; empty when the interval lies outside the view.
std::optional<QRect> barRect(const PressInterval &interval, const TimelineScale &scale, int top,
                             int height);

// The chart's regions for a chart of the given size, in the chart's pixels.
struct TimelineLayout
{
    QRect differential; // "d = ..." in big type
    QRect verdictBadge; // the verdict in its readout colours
    QRect readoutText; // the readout text as shown
    QRect pairText; // the pair and its threshold
    QRect firstLabelRow; // label of the first rule time
    QRect secondLabelRow; // label of the second rule time
    QRect plot; // lanes and rule lines; x range is the time scale
    std::array<QRect, 3> lanes; // by input number 1..2
    std::array<QRect, 3> laneLabels; // by input number 1..2
    QRect axis; // tick marks and labels under the lanes
    QRect legend;
};

// The smallest chart the layout is made for.
inline constexpr int MinimumChartWidth = 640;
inline constexpr int MinimumChartHeight = 260;

TimelineLayout layoutTimeline(QSize size);
// The bar of a lane: the middle half of its height.
QRect barBand(const QRect &lane);
// The measurement's view mapped onto the plot: its start on the plot's left column, its
// end on the right one.
TimelineScale scaleFor(const ExchangeMeasurement &measurement, const TimelineLayout &layout);

// Texts of the chart.
// "Touchpad", "Starting Block", "Start System", "Push Button", else "Type <n>".
QString deviceKindText(InputType type);
// "Input 1 - Touchpad".
QString laneLabel(int input, InputType type);
// "first press of input 1" or "last release of input 2".
QString slotName(const SlotRef &slot);
// "d = +0.300 s": signed, to the millisecond.
QString differentialText(double d);
// A time of day to the millisecond, "14:25:03.412"; seconds since local midnight.
QString clockTimeText(double t);
// A tick label: "0", "+50", "-100".
QString tickLabel(long long offsetMs);

} // namespace kv
