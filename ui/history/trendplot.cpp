// Painting the trend plot.
#include "ui/history/trendplot.h"

#include "storage/measurementid.h"
#include "ui/timeline/timelinechart.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Draws the trend plot of d against day into any painter, and wraps it in a widget that repaints
// whenever its data is replaced. paintTrend frames the plot inside fixed margins and fits a
// vertical range covering zero, every point and every tolerance line, padded on both sides. It
// then draws the zero and tolerance lines, the range and end-date labels, a line through the
// points in their given order, and a marker on each point, red when early and green otherwise.
// TrendPlot keeps the data it was given and hands it to paintTrend on each paint event.
constexpr int LeftMargin = 64;
constexpr int RightMargin = 16;
constexpr int TopMargin = 28;
constexpr int BottomMargin = 30;

QFont plotFont(int pixels, bool bold = false)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QString dateOf(double day)
{
    // Flooring takes the whole day, so a fractional day before 1970 stays on its own date: -0.5
    // gives day -1, not 0.
    return QString::fromStdString(isoDateText(static_cast<std::int32_t>(std::floor(day))));
}

} // namespace

void paintTrend(QPainter &painter, QSize size, const TrendData &data)
{
    painter.fillRect(QRect(QPoint(0, 0), size), TimelineColors::Background);
    painter.setPen(TimelineColors::Text);
    painter.setFont(plotFont(13, true));
    painter.drawText(QRect(8, 4, size.width() - 16, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     data.title);
    // Each side is kept at least one pixel, so the frame stays a valid rectangle however small the
    // widget.
    const QRect plot(LeftMargin, TopMargin, std::max(1, size.width() - LeftMargin - RightMargin),
                     std::max(1, size.height() - TopMargin - BottomMargin));
    painter.setPen(TimelineColors::Frame);
    painter.drawRect(plot.adjusted(0, 0, -1, -1));
    painter.setFont(plotFont(11));
    if (data.points.empty()) {
        painter.setPen(TimelineColors::Muted);
        painter.drawText(plot, Qt::AlignCenter, QStringLiteral("No measurements to plot"));
        return;
    }

    // Starting both ends at zero keeps the zero line inside the range even when every d has the
    // same sign.
    int low = 0;
    int high = 0;
    for (const TrendPoint &point : data.points) {
        low = std::min(low, point.dMs);
        high = std::max(high, point.dMs);
    }
    for (const int threshold : data.thresholdsMs) {
        low = std::min(low, threshold);
        high = std::max(high, threshold);
    }
    // The pad is a tenth of the range but at least 10 ms, so high - low is never zero in yOf:
    // points at -20 and 80 give a pad of 10 and a range of -30 to 90.
    const int pad = std::max(10, (high - low) / 10);
    low -= pad;
    high += pad;
    // The first and last points are the date ends because points come oldest first.
    const double first = data.points.front().day;
    const double last = data.points.back().day;
    // The tiny floor keeps the division finite when several points fall on the same instant; a
    // single point is centred instead.
    const double span = std::max(last - first, 1e-6);
    const auto xOf = [&](double day) {
        if (data.points.size() == 1)
            return plot.center().x() + 0.0;
        // An 8-pixel inset on each side keeps the end markers clear of the frame.
        return plot.left() + 8 + (day - first) / span * (plot.width() - 16);
    };
    const auto yOf
        = [&](int ms) { return plot.bottom() - (ms - low) * 1.0 / (high - low) * plot.height(); };

    // Zero, and the tolerance lines the measurements are judged by.
    painter.setPen(QPen(TimelineColors::Grid, 1));
    painter.drawLine(QPointF(plot.left(), yOf(0)), QPointF(plot.right(), yOf(0)));
    for (const int threshold : data.thresholdsMs) {
        painter.setPen(QPen(TimelineColors::ReleaseEdge, 1, Qt::DashLine));
        painter.drawLine(QPointF(plot.left(), yOf(threshold)),
                         QPointF(plot.right(), yOf(threshold)));
        painter.drawText(QRectF(plot.left() + 4, yOf(threshold) - 16, plot.width() - 8, 14),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("tolerance %1 ms").arg(threshold));
    }
    painter.setPen(TimelineColors::Muted);
    painter.drawText(QRect(0, plot.top() - 7, LeftMargin - 6, 14),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 ms").arg(high));
    painter.drawText(QRect(0, plot.bottom() - 7, LeftMargin - 6, 14),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 ms").arg(low));
    painter.drawText(QRect(0, static_cast<int>(yOf(0)) - 7, LeftMargin - 6, 14),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0"));
    painter.drawText(QRect(plot.left(), plot.bottom() + 4, plot.width() / 2, 20),
                     Qt::AlignLeft | Qt::AlignVCenter, dateOf(first));
    painter.drawText(QRect(plot.center().x(), plot.bottom() + 4, plot.width() / 2, 20),
                     Qt::AlignRight | Qt::AlignVCenter, dateOf(last));

    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath line;
    for (std::size_t i = 0; i < data.points.size(); ++i) {
        const QPointF at(xOf(data.points[i].day), yOf(data.points[i].dMs));
        if (i == 0)
            line.moveTo(at);
        else
            line.lineTo(at);
    }
    painter.setPen(QPen(TimelineColors::PressBar, 1.5));
    painter.drawPath(line);
    painter.setPen(Qt::NoPen);
    // Markers go on after the line so they sit on top of it.
    for (const TrendPoint &point : data.points) {
        painter.setBrush(point.early ? QColor(220, 0, 0) : QColor(0, 150, 60));
        painter.drawEllipse(QPointF(xOf(point.day), yOf(point.dMs)), 3.5, 3.5);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing, false);
}

TrendPlot::TrendPlot(QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Trend of d over time"));
}

void TrendPlot::setData(TrendData trend)
{
    m_data = std::move(trend);
    // The accessible description follows the new data; update() then only schedules the repaint.
    setAccessibleDescription(
        QStringLiteral("%1: %2 measurements").arg(m_data.title).arg(m_data.points.size()));
    update();
}

void TrendPlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintTrend(painter, size(), m_data);
}

} // namespace kv
