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

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kv
