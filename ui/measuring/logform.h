// TLogForm: the event log window, one grid of down and up events per input.
#pragma once

#include "ui/measuring/loggridmodel.h"

#include <QWidget>

#include <memory>

namespace kv {

class FramePlacer;
class TimingCore;
class TWSSimplePanel;

class TLogForm final : public QWidget
{
    Q_OBJECT
public:
    // Keys go to the core's keyboard simulation. `mainWindow` is where the first showing
    // is centred.
    TLogForm(TimingCore &core, QWidget *mainWindow);

    LogGrid *Button1Grid() { return &m_grid1; }
    LogGrid *Button2Grid() { return &m_grid2; }
    LogGridView *Button1GridView() const { return m_grid1View; }
    LogGridView *Button2GridView() const { return m_grid2View; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormCreate();
    void layOut();

    TimingCore &m_core;
    QWidget *m_mainWindow;
    TWSSimplePanel *m_bottomStrip;
    TWSSimplePanel *m_panelButton1Grid;
    TWSSimplePanel *m_panelButton2Grid;
    LogGridView *m_grid1View;
    LogGridView *m_grid2View;
    LogGridAdapter m_grid1;
    LogGridAdapter m_grid2;
    FramePlacer *m_placement;
    bool m_shownBefore = false;
};

} // namespace kv
