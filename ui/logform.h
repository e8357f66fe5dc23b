// TLogForm: the event log window, one grid of down and up events per input.
#pragma once

#include <QWidget>

namespace kv {
class LogGrid;
class TimingCore;
}
class LogGridView;
class TWSSimplePanel;

class TLogForm final : public QWidget
{
    Q_OBJECT
public:
    // Keys go to the core's keyboard simulation. `mainWindow` is where the first showing
    // is centred.
    TLogForm(kv::TimingCore &core, QWidget *mainWindow);
    ~TLogForm() override;

    kv::LogGrid *Button1Grid() const;
    kv::LogGrid *Button2Grid() const;
    LogGridView *Button1GridView() const { return m_grid1View; }
    LogGridView *Button2GridView() const { return m_grid2View; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormCreate();
    void layOut();

    kv::TimingCore &m_core;
    QWidget *m_mainWindow;
    TWSSimplePanel *m_bottomStrip;
    TWSSimplePanel *m_panelButton1Grid;
    TWSSimplePanel *m_panelButton2Grid;
    LogGridView *m_grid1View;
    LogGridView *m_grid2View;
    bool m_shownBefore = false;
};
