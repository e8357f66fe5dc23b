// Fitting the readout's digits to a box: the one-point search over whole point sizes.
#pragma once

#include <QFont>
#include <QHash>
#include <QSize>
#include <QString>

#include <optional>

namespace kv {

// Pixel height of a font of `points` points at 96 pixels per inch, rounded as the
// readout's design figures are (64 points -> 85 pixels).
int pixelsForPoints(int points);

// Measures a text in bold fonts of one face at whole point sizes, as the readout's
// hidden measuring surface does, and remembers every size it has measured: building a
// font engine for a new size is the expensive part of a fit.
class TextMeasurer
{
public:
    // Width of the text and full line height of the font, in pixels.
    QSize extent(const QString &family, const QString &text, int points);
    int measurements() const { return m_measurements; }

private:
    QHash<QString, QSize> m_cache;
    int m_measurements = 0;
};

// Largest sizes never leave these bounds, whatever the targets: the search always ends
// and never goes below one point.
inline constexpr int MinimumFitPoints = 1;
inline constexpr int MaximumFitPoints = 2000;

// The readout's fit: from `startPoints`, one-point steps up while the text is narrower
// than widthTarget (taking the size below the first that reaches it) or down while it
// is wider, then down while the line is higher than heightTarget. Starts its steps
// from a size predicted by one measurement, since the width grows nearly in proportion
// to the size; the result is the one the plain search from `startPoints` gives.
// Empty for a zero target (nothing changes).
std::optional<int> fitFontPoints(TextMeasurer &measurer, const QString &family, const QString &text,
                                 int startPoints, int widthTarget, int heightTarget);

// The same search taking every one-point step from `startPoints`; the reference the
// predicted search is checked against.
std::optional<int> fitFontPointsStepwise(TextMeasurer &measurer, const QString &family,
                                         const QString &text, int startPoints, int widthTarget,
                                         int heightTarget);

} // namespace kv
