// The simulator: its window sends both inputs' states on every key or button change,
// its scripts are checked line by line, and the program fails clearly.
#include "tests/common/scratchdirectory.h"
#include "tests/device/serverharness.h"
#include "tools/simulator/reportclient.h"
#include "tools/simulator/script.h"
#include "tools/simulator/simwindow.h"

#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <sstream>
#include <variant>

using kv::Report;

Q_DECLARE_METATYPE(std::vector<Report>)

class SimulatorTest final : public QObject
{
    Q_OBJECT

private:
    QProcess *runSimulator(QProcess &process, const QStringList &arguments)
    {
        process.start(QStringLiteral(KV_SIMULATOR_PATH), arguments);
        process.waitForStarted();
        process.waitForFinished(20000);
        return &process;
    }

private slots:
    void windowSendsBothStatesOnEveryChange()
    {
        const auto dir = kv::test::ScratchDirectory::forSockets();
        kv::test::ServerHarness harness;
        QVERIFY(!harness.server.start(dir.file("sim.sock")));
        kv::ReportClient client;
        QVERIFY(!client.connectTo(dir.file("sim.sock")));
        kv::SimWindow window(
            [&client](const Report &report, std::string &error) {
                const bool sent = client.send(report);
                error = client.lastError();
                return sent;
            },
            QStringLiteral("test"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        window.setFocus();
        auto *button2 = window.findChild<QPushButton *>(QStringLiteral("input2Button"));
        QVERIFY(button2);

        QTest::keyPress(&window, Qt::Key_1); // input 1 held
        QTest::keyPress(&window, Qt::Key_1); // pressed again while held: no change
        QTest::mousePress(button2, Qt::LeftButton); // both held
        QTest::keyRelease(&window, Qt::Key_1); // input 2 only
        QTest::keyPress(&window, Qt::Key_2); // input 2 held twice over: no change
        QTest::mouseRelease(button2, Qt::LeftButton); // the key still holds input 2
        QVERIFY(button2->isDown());
        QTest::keyRelease(&window, Qt::Key_2); // none
        QTest::keyPress(&window, Qt::Key_3); // not an input

        const std::vector<Report> expected { { 1, 0 }, { 1, 1 }, { 0, 1 }, { 0, 0 } };
        QCOMPARE(harness.recorder.waitForReports(expected.size()), expected);
        QTest::qWait(50);
        QCOMPARE(harness.recorder.reports(), expected);
        QCOMPARE(window.currentReport(), (Report { 0, 0 }));
        QVERIFY(!button2->isDown());
    }

    void scriptLinesAreChecked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("errorLine"); // 0: valid
        QTest::addColumn<int>("steps");
        QTest::newRow("valid with comments") << "# start\n0 0 1\n\n  2000 1 1\r\n2000 1 0\n"
                                             << 0 << 3;
        QTest::newRow("empty") << "" << 0 << 0;
        QTest::newRow("time goes back") << "100 1 0\n50 0 0\n" << 2 << 0;
        QTest::newRow("negative time") << "0 1 0\n-5 0 0\n" << 2 << 0;
        QTest::newRow("time not a number") << "# x\nsoon 1 0\n" << 2 << 0;
        QTest::newRow("time only") << "10\n" << 1 << 0;
        QTest::newRow("one state") << "0 1 0\n\n10 1\n" << 3 << 0;
        QTest::newRow("state out of range") << "0 1 99999999999\n" << 1 << 0;
    }
    void scriptLinesAreChecked()
    {
        QFETCH(QString, text);
        QFETCH(int, errorLine);
        QFETCH(int, steps);
        std::istringstream in(text.toStdString());
        const auto parsed = kv::parseScript(in);
        if (errorLine == 0) {
            QVERIFY(std::holds_alternative<kv::Script>(parsed));
            QCOMPARE(int(std::get<kv::Script>(parsed).size()), steps);
        } else {
            QVERIFY(std::holds_alternative<kv::ScriptError>(parsed));
            QCOMPARE(std::get<kv::ScriptError>(parsed).lineNumber, errorLine);
        }
    }

    void scriptPlaysAtAbsoluteDeadlines()
    {
        std::istringstream in("0 0 1\n100 1 1\n100 1 0\n350 0 0\n");
        const auto script = std::get<kv::Script>(kv::parseScript(in));
        std::vector<std::pair<Report, std::chrono::steady_clock::time_point>> sent;
        const auto start = std::chrono::steady_clock::now();
        QVERIFY(kv::playScript(script, [&sent](const Report &report) {
            sent.emplace_back(report, std::chrono::steady_clock::now());
            return true;
        }));
        QCOMPARE(sent.size(), std::size_t(4));
        const int expectedMs[] = { 0, 100, 100, 350 };
        for (std::size_t i = 0; i < sent.size(); ++i) {
            QCOMPARE(sent[i].first, script[i].report);
            const auto late = sent[i].second - (start + std::chrono::milliseconds(expectedMs[i]));
            // Never early; a late wake-up does not push the next step back.
            QVERIFY(late >= std::chrono::milliseconds(0));
        }
        const auto lastLate = sent[3].second - (start + std::chrono::milliseconds(350));
        QVERIFY(lastLate < std::chrono::milliseconds(50));
    }

    void programSendsReportsGivenOnTheCommandLine()
    {
        const auto dir = kv::test::ScratchDirectory::forSockets();
        kv::test::ServerHarness harness;
        QVERIFY(!harness.server.start(dir.file("cli.sock")));
        QProcess process;
        runSimulator(process,
                     { QStringLiteral("--socket"), QString::fromStdString(dir.file("cli.sock")),
                       QStringLiteral("send"), QStringLiteral("0,1"), QStringLiteral("1 1"),
                       QStringLiteral("-1,0") });
        QCOMPARE(process.exitCode(), 0);
        const std::vector<Report> expected { { 0, 1 }, { 1, 1 }, { -1, 0 } };
        QCOMPARE(harness.recorder.waitForReports(expected.size()), expected);

        QProcess flood;
        runSimulator(flood,
                     { QStringLiteral("--socket=") + QString::fromStdString(dir.file("cli.sock")),
                       QStringLiteral("flood"), QStringLiteral("1001") });
        QCOMPARE(flood.exitCode(), 0);
        const std::vector<Report> all = harness.recorder.waitForReports(expected.size() + 1001);
        QCOMPARE(all.size(), expected.size() + 1001);
        QCOMPARE(all.back(), (Report { 1, 0 }));
    }

    void programFailsClearly_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString nowhere = QStringLiteral("/tmp/kv330-nobody-listens-here.sock");
        QTest::newRow("nothing listens") << QStringList { "--socket", nowhere, "send", "1,0" }
                                         << QByteArray() << 1 << "nothing listens on " + nowhere;
        QTest::newRow("malformed script names its line")
            << QStringList { "--socket", nowhere, "script", "-" }
            << QByteArray("# ok\n0 1 0\n10 1\n") << 2 << QStringLiteral("<stdin>:3:");
        QTest::newRow("bad report")
            << QStringList { "send", "1,x" } << QByteArray() << 2 << QStringLiteral("report 1");
        QTest::newRow("unknown mode")
            << QStringList { "dance" } << QByteArray() << 2 << QStringLiteral("unknown mode dance");
        QTest::newRow("bad flood count")
            << QStringList { "flood", "-3" } << QByteArray() << 2 << QStringLiteral("flood needs");
    }
    void programFailsClearly()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QProcess process;
        process.start(QStringLiteral(KV_SIMULATOR_PATH), arguments);
        QVERIFY(process.waitForStarted());
        process.write(input);
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), exitCode);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(errors.contains(message), qPrintable(errors));
    }

    void helpDescribesTheModes()
    {
        QProcess process;
        runSimulator(process, { QStringLiteral("--help") });
        QCOMPARE(process.exitCode(), 0);
        const QString help = QString::fromUtf8(process.readAllStandardOutput());
        for (const char *word : { "interactive", "send", "script", "flood", "--socket" })
            QVERIFY2(help.contains(QLatin1String(word)), word);
    }
};

QTEST_MAIN(SimulatorTest)
#include "simulator_test.moc"
