// The exchange timeline chart: one measurement drawn on a millisecond axis, two input
// lanes with their press bars, the two rule times, the tolerance band and the verdict.
#pragma once

#include "core/timelinerecorder.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>

class QPainter;

namespace kv {

// The chart's colours; the marks that carry evidence have colours of their own.
namespace TimelineColors {
inline const QColor Background = Qt::white;
inline const QColor Grid { 232, 232, 232 };
inline const QColor Frame { 190, 190, 190 };
inline const QColor ToleranceBand { 255, 222, 120 };
inline const QColor PressBar { 176, 196, 222 };
inline const QColor PressEdge { 0, 120, 80 };
inline const QColor ReleaseEdge { 205, 100, 0 };
inline const QColor FirstTime { 0, 90, 200 };
inline const QColor SecondTime { 190, 0, 140 };
inline const QColor IgnoredBadge { 210, 210, 210 };
inline const QColor Text { 0, 0, 0 };
inline const QColor Muted { 96, 96, 96 };
} // namespace TimelineColors

// Draws the chart for a chart of `size` pixels from (0, 0); a null measurement draws the
// "No differential yet" hint.
void paintTimeline(QPainter &painter, QSize size, const ExchangeMeasurement *measurement);

class TimelineChart final : public QWidget
{
    Q_OBJECT
public:
    explicit TimelineChart(QWidget *parent = nullptr);

    // Replaces what is drawn and schedules a repaint.
    void setMeasurement(const std::optional<ExchangeMeasurement> &measurement);
    const std::optional<ExchangeMeasurement> &measurement() const { return m_measurement; }

    // The chart at its current size, at one image pixel per widget pixel.
    QImage renderImage() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<ExchangeMeasurement> m_measurement;
};

} // namespace kv
