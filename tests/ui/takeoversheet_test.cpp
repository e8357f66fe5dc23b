// The takeover sheet's words: a reading as the readout shows it.
#include "ui/reports/takeoversheettext.h"

#include <QtTest>

using namespace kv;
using enum kv::Verdict;

Q_DECLARE_METATYPE(kv::Verdict)

class TakeoverSheetTest final : public QObject
{
    Q_OBJECT

private slots:
    void readingsAreWrittenAsTheReadoutShowsThem_data()
    {
        QTest::addColumn<int>("dMs");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<QString>("text");
        QTest::newRow("start after the signal") << 140 << Acceptable << QStringLiteral("+0.14 s");
        QTest::newRow("half a hundredth up") << 145 << Acceptable << QStringLiteral("+0.15 s");
        QTest::newRow("under half down") << 144 << Acceptable << QStringLiteral("+0.14 s");
        QTest::newRow("seconds") << 1234 << Acceptable << QStringLiteral("+1.23 s");
        QTest::newRow("level") << 0 << Acceptable << QStringLiteral("0.00 s");
        QTest::newRow("tolerated takeover cut") << -39 << Acceptable << QStringLiteral("-0.03 s");
        QTest::newRow("early takeover") << -40 << Early << QStringLiteral("-0.04 s");
        QTest::newRow("early takeover half up") << -45 << Early << QStringLiteral("-0.05 s");
        QTest::newRow("early start") << -6 << Early << QStringLiteral("-0.01 s");
    }
    void readingsAreWrittenAsTheReadoutShowsThem()
    {
        QFETCH(int, dMs);
        QFETCH(Verdict, verdict);
        QFETCH(QString, text);
        QCOMPARE(readingText({ dMs, verdict }), text);
    }
};

QTEST_MAIN(TakeoverSheetTest)
#include "takeoversheet_test.moc"
