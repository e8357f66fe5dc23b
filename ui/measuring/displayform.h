// TDisplayForm: the always-on-top readout that shows the last differential in big digits.
#pragma once

#include "core/outputs.h"
#include "core/readoutdecision.h"
#include "ui/measuring/fontfit.h"
#include "ui/placement/readoutgeometry.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QPushButton;
class QTimer;

namespace kv {

class FramePlacer;
class TWSLabel;
class TWSSimplePanel;

class TimingCore;

class TDisplayForm final : public QWidget, public ReadoutOutput
{
    Q_OBJECT
public:
    // Keys go to the core's keyboard simulation; the geometry is the main window's and
    // outlives this window. `mainWindow` is where the first showing is centred.
    TDisplayForm(ReadoutGeometry &geometry, TimingCore &core, QWidget *mainWindow);

    // Readout operations for the timing core.
    bool isReadoutVisible() const override;
    // A measurement brings the readout to the front without taking the keyboard from the
    // window the user is typing in.
    void showReadout() override;
    // The Display button: to the front, with the focus, so Esc closes it at once.
    void openReadout();
    // The verdict's colours on the window and TimeMain; screen readers are told the verdict.
    void setReadoutVerdict(Verdict verdict) override;
    // The window's colour, which PanelBottom takes too, and TimeMain's colours.
    void setReadoutColor(const QColor &color);
    void setTimeMainColor(const QColor &color);
    void setTimeMainFontColor(const QColor &color);
    void setTimeMainCaption(const std::string &text) override;
    // Lays the label out from the remembered geometry, within the client area above the
    // panel, and fits "8.88" into it.
    void ResizeComponents() override;

    // Re-fits the label's font in one-point steps from TimeMain's current size so that the
    // text fits the targets (pixels), as fitFontPoints describes; zero targets change
    // nothing.
    void FitLabelFont(TWSLabel *label, const QString &text, int widthTarget, int heightTarget);

    TWSLabel *TimeMain() const { return m_timeMain; }
    TWSSimplePanel *PanelBottom() const { return m_panelBottom; }
    QPushButton *ButtonExit() const { return m_buttonExit; }
    QTimer *Vizid1() const { return m_vizid1; }
    // TimeMain's font size in whole points.
    int timeMainFontPoints() const { return m_timeMainPoints; }

    static constexpr int PanelBottomHeight = 50;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void FormShow();
    void FormResize();
    void FormKeyDown(std::uint16_t key);
    void FormKeyUp(std::uint16_t key);
    void Vizid1Vizid();
    void rememberedGeometryPlaced();
    void recordOuterGeometry();
    void ButtonExitClick();
    void layOutPanel();
    void updateSpokenText();

    ReadoutGeometry &m_geometry;
    TimingCore &m_core;
    QWidget *m_mainWindow;
    TWSLabel *m_timeMain;
    TWSSimplePanel *m_panelBottom;
    QPushButton *m_buttonExit;
    QTimer *m_vizid1;
    FramePlacer *m_placement;
    TextMeasurer m_measurer; // the hidden measuring surface of the fit
    struct FitQuestion
    {
        QString family;
        QString text;
        int startPoints = 0;
        int widthTarget = 0;
        int heightTarget = 0;
        friend bool operator==(const FitQuestion &, const FitQuestion &) = default;
    };
    struct FitAnswer
    {
        FitQuestion question;
        std::optional<int> points;
    };
    std::optional<FitAnswer> m_lastFit; // the fit's last search and what it found
    int m_timeMainPoints = 64;
    std::optional<Verdict> m_verdict; // none until a differential is shown
    bool m_shownBefore = false;
    // Until the first showing's geometry is applied, and from a hiding until the next
    // showing's is, size and position reports are the platform's placement, not the
    // user's: they must not replace what was loaded or remembered.
    bool m_geometryPending = true;
    // Vizid1Vizid has asked for the remembered bounds; they are recorded and laid out once
    // the window manager's frame is known and they are applied exactly.
    bool m_applyingRemembered = false;
};

} // namespace kv
