// The coach's trend plot: d of each measurement over time with the tolerance line, drawn
// with QPainter as the exchange timeline is.
#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QPainter;

namespace kv {

struct TrendPoint
{
    double day = 0; // days since 1970-01-01, with the time of day as a fraction
    int dMs = 0;
    bool early = false;
};

struct TrendData
{
    QString title; // e.g. "Ann - relay takeover"
    std::vector<TrendPoint> points; // oldest first
    std::vector<int> thresholdsMs; // the tolerance lines to draw
};

// Draws the plot into a rectangle of `size` from (0, 0); without points it says so.
void paintTrend(QPainter &painter, QSize size, const TrendData &data);

class TrendPlot final : public QWidget
{
    Q_OBJECT
public:
    explicit TrendPlot(QWidget *parent = nullptr);

    // Replaces what is drawn and schedules a repaint.
    void setData(TrendData trend);
    const TrendData &trendData() const { return m_data; }

    QSize sizeHint() const override { return { 480, 220 }; }
    QSize minimumSizeHint() const override { return { 240, 140 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TrendData m_data;
};

} // namespace kv
