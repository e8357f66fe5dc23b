// ElidingLabel: one line of plain text that ends in "…" where it does not fit.
#pragma once

#include <QLabel>

namespace kv {

// A QLabel for texts from outside (paths, messages): always plain text, one line, cut with
// "…" at its right end instead of widening the window or losing its start; the full text
// stays in text() for the tooltip and the accessibility tools.
class ElidingLabel final : public QLabel
{
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget *parent = nullptr);

    // What is painted: text() elided to the label's width.
    QString shownText() const;

    // Asks for its whole text's width, yet gives way down to the ellipsis alone where the row
    // has no room: beside labels that ask for nothing, it is read whole when it fits at all.
    void setGivesWayToTheRow(bool givesWay);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_givesWay = false;
};

} // namespace kv
