// The readout's font fit: the predicted search lands where the one-point search does.
#include "ui/measuring/fontfit.h"

#include <QtTest>

using namespace kv;

// Compares the fast font fit with the one-point stepwise fit, and checks both against the rules
// they share.
class FontFitTest : public QObject
{
    Q_OBJECT

private slots:
    // Five starts times eleven boxes gives 55 rows. The boxes include a 1 x 1 box, very narrow or
    // very flat boxes and sizes around 376 x 226, so searches run both up and down.
    void predictedSearchEqualsStepwiseSearch_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QSize>("box");
        const QSize boxes[] = { { 176, 126 },  { 376, 226 },   { 377, 226 },  { 500, 126 },
                                { 1000, 700 }, { 2376, 1526 }, { 2376, 200 }, { 176, 1526 },
                                { 1, 1 },      { 3, 400 },     { 640, 33 } };
        for (int start : { 1, 8, 64, 200, 700 }) {
            for (const QSize &box : boxes) {
                QTest::addRow("from %d to %dx%d", start, box.width(), box.height()) << start << box;
            }
        }
    }
    void predictedSearchEqualsStepwiseSearch()
    {
        QFETCH(int, start);
        QFETCH(QSize, box);
        // Separate measurers keep the two measurement counts apart.
        TextMeasurer fast;
        TextMeasurer stepwise;
        const QString family = QStringLiteral("Verdana");
        const auto expected = fitFontPointsStepwise(stepwise, family, QStringLiteral("8.88"), start,
                                                    box.width(), box.height());
        const auto actual
            = fitFontPoints(fast, family, QStringLiteral("8.88"), start, box.width(), box.height());
        QCOMPARE(actual, expected);
        // The fast search may never need more measurements than stepping one point at a time.
        QVERIFY(fast.measurements() <= stepwise.measurements());
    }

    void stepwiseSearchFollowsTheOnePointRules()
    {
        TextMeasurer measurer;
        const QString family = QStringLiteral("Verdana");
        const QString text = QStringLiteral("8.88");
        // Searches from 64 points toward the default 376 x 226 label box.
        const int size = *fitFontPointsStepwise(measurer, family, text, 64, 376, 226);
        // Growing takes the size below the first that reaches the target width.
        QVERIFY(measurer.extent(family, text, size).width() < 376);
        QVERIFY(measurer.extent(family, text, size + 1).width() >= 376);
        // A start whose width equals the target exactly keeps its size.
        const int exact = measurer.extent(family, text, 40).width();
        QCOMPARE(*fitFontPointsStepwise(measurer, family, text, 40, exact, 1000), 40);
        // Growing to a size exactly as wide as the target takes the size below it.
        QCOMPARE(*fitFontPointsStepwise(measurer, family, text, 30, exact, 1000), 39);
        // The height step lowers the size until the line fits.
        const int lowered = *fitFontPointsStepwise(measurer, family, text, 64, 2000, 100);
        QVERIFY(measurer.extent(family, text, lowered).height() <= 100);
        QVERIFY(measurer.extent(family, text, lowered + 1).height() > 100);
    }

    // A zero width or height target returns nullopt before any text is measured, which the zero
    // count confirms.
    void zeroTargetsChangeNothing()
    {
        TextMeasurer measurer;
        QCOMPARE(fitFontPoints(measurer, "Verdana", "8.88", 64, 0, 100), std::nullopt);
        QCOMPARE(fitFontPoints(measurer, "Verdana", "8.88", 64, 100, 0), std::nullopt);
        QCOMPARE(measurer.measurements(), 0);
    }

    void searchEndsWithinTheBoundsWhateverTheTargets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("widthTarget");
        QTest::addColumn<int>("heightTarget");
        QTest::newRow("negative targets") << "8.88" << -50 << -50;
        QTest::newRow("empty text never reaches the width") << "" << 300 << 300;
        QTest::newRow("box too small for any size") << "8.88" << 1 << 1;
    }
    // Even with negative targets, empty text that never reaches any width, or a box too small for
    // any size, the search returns a size within MinimumFitPoints..MaximumFitPoints. Both searches
    // agree on it.
    void searchEndsWithinTheBoundsWhateverTheTargets()
    {
        QFETCH(QString, text);
        QFETCH(int, widthTarget);
        QFETCH(int, heightTarget);
        TextMeasurer measurer;
        const auto size = fitFontPoints(measurer, "Verdana", text, 64, widthTarget, heightTarget);
        QVERIFY(size.has_value());
        QVERIFY(*size >= MinimumFitPoints);
        QVERIFY(*size <= MaximumFitPoints);
        TextMeasurer stepwise;
        QCOMPARE(size,
                 fitFontPointsStepwise(stepwise, "Verdana", text, 64, widthTarget, heightTarget));
    }
};

QTEST_MAIN(FontFitTest)
#include "fontfit_test.moc"
