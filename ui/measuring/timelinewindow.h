// The exchange timeline window: the evidence behind the last differential, live, with a
// PNG copy for the record.
#pragma once

#include "core/timelinerecorder.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace kv {

class FramePlacer;
class TimelineChart;
class TimingCore;

// The outcome of saving the chart: the file written, or why nothing was written.
struct ChartSaveResult
{
    QString path; // absolute path of the new file; empty on failure
    QString error; // empty on success
    bool ok() const { return error.isEmpty(); }
};

// A resizable top-level window that draws the recorder's last measurement and follows
// every new one. Closing it (Esc or the close box) only hides it; the recorder keeps
// collecting while it is hidden. Window thread only.
class TimelineWindow final : public QWidget
{
    Q_OBJECT
public:
    // Keys A and B pressed here go to the core's keyboard simulation, as in the other
    // windows; the core must outlive the window. `parent` owns the window, which stays a
    // window of its own, centred on the parent when first shown.
    explicit TimelineWindow(TimingCore &core, QWidget *parent = nullptr);

    // The observer to add to the core's outputs; it lives as long as the window.
    ExchangeRecorder &recorder() { return m_recorder; }

    // Shows the window and brings it to the front.
    void showTimeline();
    // Hides a visible window, shows a hidden one.
    void toggle();

    // Where "Save PNG" writes; created when needed. Empty refuses to save.
    void setSaveDirectory(const QString &directory) { m_saveDirectory = directory; }
    const QString &saveDirectory() const { return m_saveDirectory; }
    // The local time that names saved files; replaceable so names can be checked.
    using Stamp = std::function<QDateTime()>;
    void setStamp(Stamp stamp) { m_stamp = std::move(stamp); }

    // Writes the chart, at its size on screen, as timeline-YYYYMMDD-HHMMSS.png in the
    // save directory, adding -2, -3 ... rather than replacing a file. Shows the path or
    // the reason in the status line and returns the same.
    ChartSaveResult saveChart();

    TimelineChart *chart() const { return m_chart; }
    QPushButton *saveButton() const { return m_saveButton; }
    QLabel *statusLabel() const { return m_status; }

    static constexpr int DefaultWidth = 900;
    static constexpr int DefaultHeight = 360;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormKeyDown(std::uint16_t key, const QKeyEvent &event);
    void FormKeyUp(std::uint16_t key);
    void showStatus(const ChartSaveResult &result);

    TimingCore &m_core;
    ExchangeRecorder m_recorder;
    TimelineChart *m_chart;
    QLabel *m_status;
    QPushButton *m_saveButton;
    QString m_saveDirectory;
    Stamp m_stamp;
    FramePlacer *m_placement;
    bool m_shownBefore = false;
};

} // namespace kv
