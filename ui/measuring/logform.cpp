// The event log window: two grids of down and up events, and key forwarding.
#include "ui/measuring/logform.h"

#include "core/timingcore.h"
#include "ui/measuring/loggridmodel.h"
#include "ui/placement/placement.h"
#include "ui/shared/keypreview.h"
#include "ui/shared/windowstyle.h"
#include "widgets/twspanel.h"

#include <QShowEvent>

namespace kv {

namespace {
// StripHeight serves twice: as the height of the bottom strip and as the empty band left below
// each grid inside its column panel.
constexpr int StripHeight = 40;
constexpr int Column1Width = 305;
constexpr int Column2Width = 308;
} // namespace

// The adapters m_grid1 and m_grid2 bind to *m_grid1View and *m_grid2View, so the views must be
// initialised first. Each view sits in its own column panel and uses the core's time separator, so
// the recorder's time texts pack compactly.
TLogForm::TLogForm(TimingCore &core, QWidget *mainWindow)
    : QWidget(nullptr, Qt::Window)
    , m_core(core)
    , m_mainWindow(mainWindow)
    , m_bottomStrip(new TWSSimplePanel(this))
    , m_panelButton1Grid(new TWSSimplePanel(this))
    , m_panelButton2Grid(new TWSSimplePanel(this))
    , m_grid1View(new LogGridView(m_panelButton1Grid, core.separators().time))
    , m_grid2View(new LogGridView(m_panelButton2Grid, core.separators().time))
    , m_grid1(*m_grid1View)
    , m_grid2(*m_grid2View)
    , m_placement(new FramePlacer(*this))
{
    setWindowTitle(QStringLiteral("LogForm"));
    setFont(designFont(QStringLiteral("MS Sans Serif"), 11));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    resize(780, 770);
    // Key down and up go into the core's keyboard simulation, so simulated inputs still work while
    // this window has the focus.
    new KeyPreview(
        this, [this](std::uint16_t key, const QKeyEvent &) { m_core.SimulateKeyDown(key); },
        [this](std::uint16_t key, const QKeyEvent &) { m_core.SimulateKeyUp(key); });
    m_grid1View->setAccessibleName(QStringLiteral("Input 1 events"));
    m_grid2View->setAccessibleName(QStringLiteral("Input 2 events"));
    FormCreate();
    layOut();
}

void TLogForm::FormCreate()
{
    // Two rows give the header plus one empty data row. Writing to row 0 sets the header captions,
    // which the model keeps apart from data rows.
    for (LogGrid *grid : { Button1Grid(), Button2Grid() }) {
        grid->setRowCount(2);
        grid->setCellText(0, 0, "Time");
        grid->setCellText(1, 0, "Down");
        grid->setCellText(2, 0, "Up");
    }
}

void TLogForm::showEvent(QShowEvent *event)
{
    // Only the first programmatic show is centred over the main window. Later shows and
    // spontaneous ones, such as a restore by the window system, keep the window where it was, and
    // a null main window skips the centring.
    if (!event->spontaneous() && !m_shownBefore && m_mainWindow) {
        m_shownBefore = true;
        m_placement->placeCentredOver(m_mainWindow);
    }
    QWidget::showEvent(event);
}

void TLogForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void TLogForm::layOut()
{
    // The two columns keep their widths and stretch in height; only the gap between them
    // and the bottom strip change width.
    const int columnsHeight = height() - StripHeight;
    // At the initial 780 by 770, the columns are 730 high and the strip sits at y 730. The second
    // column starts at x 472, each grid is 690 high, and the gap between the columns is 167 wide.
    m_bottomStrip->setGeometry(0, columnsHeight, width(), StripHeight);
    m_panelButton1Grid->setGeometry(0, 0, Column1Width, columnsHeight);
    m_panelButton2Grid->setGeometry(width() - Column2Width, 0, Column2Width, columnsHeight);
    m_grid1View->setGeometry(0, 0, Column1Width, columnsHeight - StripHeight);
    m_grid2View->setGeometry(0, 0, Column2Width, columnsHeight - StripHeight);
}

} // namespace kv
