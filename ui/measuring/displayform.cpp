// The readout window: verdict colours, layout from the remembered geometry, the digit fit.
#include "ui/measuring/displayform.h"

#include "core/timingcore.h"
#include "ui/measuring/verdicttext.h"
#include "ui/placement/placement.h"
#include "ui/shared/keypreview.h"
#include "ui/shared/virtualkey.h"
#include "ui/shared/windowstyle.h"
#include "widgets/twsbutton.h"
#include "widgets/twslabel.h"
#include "widgets/twspanel.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

namespace kv {

namespace {

const QString ReferenceText = QStringLiteral("8.88");

} // namespace

TDisplayForm::TDisplayForm(ReadoutGeometry &geometry, TimingCore &core, QWidget *mainWindow)
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint
                  | Qt::WindowStaysOnTopHint)
    , m_geometry(geometry)
    , m_core(core)
    , m_mainWindow(mainWindow)
    , m_timeMain(new TWSLabel(this))
    , m_panelBottom(new TWSSimplePanel(this))
    // Its look follows the window's colour; the few looks it has are drawn once each.
    , m_buttonExit(new TWSButton(QStringLiteral("Exit (Esc)"), m_panelBottom))
    , m_vizid1(new QTimer(this))
    , m_placement(new FramePlacer(*this))
{
    setWindowTitle(QStringLiteral("Differential"));
    setAutoFillBackground(true);
    setReadoutColor(Qt::black);

    m_timeMain->setGeometry(8, 24, 384, 137);
    m_timeMain->setTransparent(false);
    m_timeMain->setAlignment(agCenter);
    m_timeMain->setAutoSize(false);
    m_timeMain->setColor(Qt::black);
    m_timeMain->setFontColor(Qt::white);
    m_timeMain->setCursor(Qt::PointingHandCursor);
    m_timeMain->setFont(verdana(pixelsForPoints(m_timeMainPoints), true));
    m_timeMain->setCaption(ReferenceText);

    m_buttonExit->setFont(verdana(16, true));
    m_buttonExit->setGeometry(0, 5, 100, 40);
    connect(m_buttonExit, &QPushButton::clicked, this, &TDisplayForm::ButtonExitClick);

    m_vizid1->setInterval(100);
    m_vizid1->setSingleShot(true);
    connect(m_vizid1, &QTimer::timeout, this, &TDisplayForm::Vizid1Vizid);
    connect(m_placement, &FramePlacer::placed, this, &TDisplayForm::rememberedGeometryPlaced);

    new KeyPreview(
        this, [this](std::uint16_t key, const QKeyEvent &) { FormKeyDown(key); },
        [this](std::uint16_t key, const QKeyEvent &) { FormKeyUp(key); });

    resize(403, 266);
    layOutPanel();
}

bool TDisplayForm::isReadoutVisible() const { return isVisible(); }

void TDisplayForm::showReadout()
{
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    raise();
}

void TDisplayForm::openReadout()
{
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    show();
    raise();
    activateWindow();
}

void TDisplayForm::setReadoutVerdict(Verdict verdict)
{
    const VerdictColors colors = verdictColors(verdict);
    setReadoutColor(colors.background);
    setTimeMainColor(colors.background);
    setTimeMainFontColor(colors.text);
    m_verdict = verdict;
    updateSpokenText();
}

void TDisplayForm::setReadoutColor(const QColor &color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, color);
    setPalette(colours);
}

void TDisplayForm::setTimeMainColor(const QColor &color) { m_timeMain->setColor(color); }

void TDisplayForm::setTimeMainFontColor(const QColor &color) { m_timeMain->setFontColor(color); }

void TDisplayForm::setTimeMainCaption(const std::string &text)
{
    m_timeMain->setCaption(QString::fromStdString(text));
    updateSpokenText();
}

void TDisplayForm::updateSpokenText()
{
    m_timeMain->setAccessibleName(readoutSpokenText(m_timeMain->caption(), m_verdict));
}

void TDisplayForm::ResizeComponents()
{
    const int outerWidth = m_placement->outerGeometry().width();
    m_buttonExit->move((outerWidth - m_buttonExit->width()) / 2, m_buttonExit->y());

    auto &g = m_geometry;
    g.DisplayHeight = limitedWindowSetting(WindowSetting::ReadoutHeight, g.DisplayHeight);
    g.DisplayWidth = limitedWindowSetting(WindowSetting::ReadoutWidth, g.DisplayWidth);

    // The box the remembered outer size gives under a thin frame, but never beyond the
    // client area above the panel: a thick frame or shadow that the window manager does not
    // report, or a window smaller than the limits, would otherwise cut the digits off.
    const int boxWidth = std::max(0, std::min(g.DisplayWidth - 24, width() - 16));
    const int boxHeight = std::max(
        0, std::min(g.DisplayHeight - PanelBottomHeight - 24, height() - PanelBottomHeight - 16));
    m_timeMain->setGeometry(8, 8, boxWidth, boxHeight);
    FitLabelFont(m_timeMain, ReferenceText, boxWidth, boxHeight);
}

void TDisplayForm::FitLabelFont(TWSLabel *label, const QString &text, int widthTarget,
                                int heightTarget)
{
    // Every differential lays the readout out again, nearly always in the box it had: the
    // search from the size it found last would only find that size again.
    FitQuestion question { label->font().family(), text, m_timeMainPoints, widthTarget,
                           heightTarget };
    if (!m_lastFit || m_lastFit->question != question)
        m_lastFit = FitAnswer { question,
                                fitFontPoints(m_measurer, question.family, text, m_timeMainPoints,
                                              widthTarget, heightTarget) };
    const std::optional<int> points = m_lastFit->points;
    if (!points)
        return;
    m_timeMainPoints = *points;
    QFont digits = label->font();
    digits.setPixelSize(std::max(1, pixelsForPoints(*points)));
    label->setFont(digits);
    label->update();
}

void TDisplayForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (!m_shownBefore && m_mainWindow) {
        m_shownBefore = true;
        m_placement->placeCentredOver(m_mainWindow);
    }
    FormShow();
}

void TDisplayForm::FormShow()
{
    m_geometryPending = true;
    m_applyingRemembered = false;
    m_vizid1->start();
}

void TDisplayForm::Vizid1Vizid()
{
    m_vizid1->stop();
    m_applyingRemembered = true;
    // Outer bounds, frame included: applied at once when the window manager has framed the
    // window, else as soon as it has (rememberedGeometryPlaced).
    const auto &g = m_geometry;
    m_placement->placeFrame(QRect(g.DisplayLeft, g.DisplayTop, g.DisplayWidth, g.DisplayHeight));
}

void TDisplayForm::rememberedGeometryPlaced()
{
    if (!m_applyingRemembered)
        return;
    m_geometryPending = false;
    recordOuterGeometry();
    // The digits are fitted to the bounds the window now has.
    ResizeComponents();
}

void TDisplayForm::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        m_geometryPending = true;
        m_applyingRemembered = false;
    }
}

void TDisplayForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOutPanel();
    if (!isVisible())
        return;
    FormResize();
}

void TDisplayForm::FormResize()
{
    if (!m_geometryPending)
        recordOuterGeometry();
    ResizeComponents();
}

void TDisplayForm::recordOuterGeometry()
{
    const QRect outer = m_placement->outerGeometry();
    m_geometry.DisplayLeft = outer.left();
    m_geometry.DisplayTop = outer.top();
    m_geometry.DisplayWidth = outer.width();
    m_geometry.DisplayHeight = outer.height();
}

void TDisplayForm::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Where the user leaves the window is remembered even without a size change.
    if (isVisible() && !m_geometryPending) {
        const QRect outer = m_placement->outerGeometry();
        m_geometry.DisplayLeft = outer.left();
        m_geometry.DisplayTop = outer.top();
    }
}

void TDisplayForm::layOutPanel()
{
    m_panelBottom->setGeometry(0, height() - PanelBottomHeight, width(), PanelBottomHeight);
    m_panelBottom->raise();
}

void TDisplayForm::FormKeyDown(std::uint16_t key)
{
    if (key == VirtualKey::Escape)
        close();
    m_core.SimulateKeyDown(key);
}

void TDisplayForm::FormKeyUp(std::uint16_t key)
{
    if (key == VirtualKey::Escape)
        close();
    m_core.SimulateKeyUp(key);
}

void TDisplayForm::ButtonExitClick() { close(); }

} // namespace kv
