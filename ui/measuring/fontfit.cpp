// Whole-point font fitting with remembered measurements.
#include "ui/measuring/fontfit.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace kv {

int pixelsForPoints(int points)
{
    // Rounded to nearest, halves away from zero.
    const long long scaled = static_cast<long long>(points) * 96;
    // Adding or subtracting 36, half of 72, before the integer division rounds to nearest: 64
    // points gives 6144, (6144 + 36) / 72 = 85 pixels.
    return static_cast<int>(scaled >= 0 ? (scaled + 36) / 72 : (scaled - 36) / 72);
}

QSize TextMeasurer::extent(const QString &family, const QString &text, int points)
{
    // The NUL separators keep the parts apart, so family "ab" with text "c" gets a different key
    // from family "a" with text "bc".
    const QString key = family + QChar(0) + text + QChar(0) + QString::number(points);
    if (auto it = m_cache.constFind(key); it != m_cache.constEnd())
        return *it;
    QFont font(family);
    font.setBold(true);
    // At least one pixel, since tiny sizes round down to 0 pixels.
    font.setPixelSize(std::max(1, pixelsForPoints(points)));
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(text), metrics.height());
    // Counts cache misses only, so measurements() tells how many fonts a fit built.
    ++m_measurements;
    m_cache.insert(key, size);
    return size;
}

namespace {

struct Bounds
{
    static int clamp(int points) { return std::clamp(points, MinimumFitPoints, MaximumFitPoints); }
};

int predicted(int points, int measured, int target)
{
    // A zero or negative measurement gives no ratio to scale by, so the start is returned as it
    // is.
    if (measured <= 0)
        return points;
    // Width scales nearly with size: 100 points measuring 400 px against a target of 1000 predicts
    // floor(100 * 1000 / 400) = 250. Capping before the int cast keeps a huge ratio from
    // overflowing.
    const double scaled = std::floor(static_cast<double>(points) * target / measured);
    return Bounds::clamp(static_cast<int>(std::min(scaled, double(MaximumFitPoints))));
}

} // namespace

std::optional<int> fitFontPointsStepwise(TextMeasurer &measurer, const QString &family,
                                         const QString &text, int startPoints, int widthTarget,
                                         int heightTarget)
{
    // Only zero targets give no answer; negative targets still run the search.
    if (widthTarget == 0 || heightTarget == 0)
        return std::nullopt;
    auto width = [&](int p) { return measurer.extent(family, text, p).width(); };
    auto height = [&](int p) { return measurer.extent(family, text, p).height(); };

    int size = Bounds::clamp(startPoints);
    if (width(size) < widthTarget && size < MaximumFitPoints) {
        do {
            ++size;
        } while (width(size) < widthTarget && size < MaximumFitPoints);
        // The loop stops on the first size that reaches the target, or at the maximum; the answer
        // is the size below where it stopped.
        --size;
    } else {
        while (width(size) > widthTarget && size > MinimumFitPoints)
            --size;
    }
    // The height pass runs after the width pass and only shrinks the size, so height can undo part
    // of a width gain.
    while (height(size) > heightTarget && size > MinimumFitPoints)
        --size;
    return size;
}

std::optional<int> fitFontPoints(TextMeasurer &measurer, const QString &family, const QString &text,
                                 int startPoints, int widthTarget, int heightTarget)
{
    if (widthTarget == 0 || heightTarget == 0)
        return std::nullopt;
    auto width = [&](int p) { return measurer.extent(family, text, p).width(); };
    auto height = [&](int p) { return measurer.extent(family, text, p).height(); };

    const int start = Bounds::clamp(startPoints);
    const int startWidth = width(start);
    int size;
    if (startWidth < widthTarget && start < MaximumFitPoints) {
        // Growing: the answer is one below the first size above the start whose width
        // reaches the target.
        int first = std::max(start + 1, predicted(start, startWidth, widthTarget));
        first = std::min(first, MaximumFitPoints);
        if (width(first) >= widthTarget) {
            // The prediction reached the target, so it walks down to the lowest size above the
            // start that still reaches it.
            while (first - 1 > start && width(first - 1) >= widthTarget)
                --first;
        } else {
            // The prediction fell short, so it walks up until the target is reached or the maximum
            // is hit.
            while (first < MaximumFitPoints && width(first) < widthTarget)
                ++first;
        }
        size = first - 1;
    } else {
        // Shrinking: the answer is the first size at or below the start whose width is
        // at most the target.
        int fits = std::min(start, predicted(start, startWidth, widthTarget));
        if (width(fits) <= widthTarget) {
            // The prediction fits, so it walks up to the largest size that still fits without
            // passing the start.
            while (fits + 1 <= start && width(fits + 1) <= widthTarget)
                ++fits;
        } else {
            while (fits > MinimumFitPoints && width(fits) > widthTarget)
                --fits;
        }
        size = fits;
    }
    const int sizeHeight = height(size);
    if (sizeHeight > heightTarget) {
        // Starts below size, which is known to be too high, and is floored at the minimum.
        int fits = std::min(size - 1, predicted(size, sizeHeight, heightTarget));
        fits = std::max(fits, MinimumFitPoints);
        if (height(fits) <= heightTarget) {
            // fits + 1 < size because size itself is known to be too high.
            while (fits + 1 < size && height(fits + 1) <= heightTarget)
                ++fits;
        } else {
            while (fits > MinimumFitPoints && height(fits) > heightTarget)
                --fits;
        }
        size = fits;
    }
    return size;
}

} // namespace kv
