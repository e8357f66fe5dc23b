// TWSSimplePanel and TWSBackPanel: plain containers that fill their area in their colour.
#pragma once

#include <QColor>
#include <QWidget>

namespace kv {

// A container that fills its rectangle with its colour: the parent's window colour unless
// one is set, so a panel on a recoloured window changes with it.
class TWSSimplePanel : public QWidget
{
    Q_OBJECT
public:
    explicit TWSSimplePanel(QWidget *parent = nullptr);
    void setColor(const QColor &color);
};

// A background panel; with the standard bevel it draws a one-pixel sunken edge (shadow on
// top and left, highlight on bottom and right) inside its rectangle.
class TWSBackPanel final : public TWSSimplePanel
{
    Q_OBJECT
public:
    explicit TWSBackPanel(QWidget *parent = nullptr);
    void setStandardBevel(bool on);
    bool standardBevel() const { return m_standardBevel; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_standardBevel = false;
};

} // namespace kv
