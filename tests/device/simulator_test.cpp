// The simulator: its window sends both inputs' states on every key or button change,
// its scripts are checked line by line, the program fails clearly (turned away, another
// user's listener), and its monitor prints what the configured device reads.
#include "base/uniquefd.h"
#include "tests/common/inputevents.h"
#include "tests/common/scratchdirectory.h"
#include "tests/common/serverharness.h"
#include "tools/simulator/monitor.h"
#include "tools/simulator/reportclient.h"
#include "tools/simulator/script.h"
#include "tools/simulator/simwindow.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <variant>

using kv::Report;

// Registers the vector type with Qt's meta-type system so it can be held in a QVariant.
Q_DECLARE_METATYPE(std::vector<Report>)

namespace {

// Adapts a ReportClient to SimWindow's Sender. Each call sends, copies lastError into error even
// on success, and returns whether sending worked. The client is captured by reference, so it must
// outlive the window.
kv::SimWindow::Sender clientSender(kv::ReportClient &client)
{
    return [&client](const Report &report, std::string &error) {
        const bool sent = client.send(report);
        error = client.lastError();
        return sent;
    };
}

} // namespace

class SimulatorTest final : public QObject
{
    Q_OBJECT

private:
    // The start and the waits are not checked here, so every caller judges the run by exitCode and
    // output. Up to 20 s is allowed for the simulator to finish.
    QProcess *runSimulator(QProcess &process, const QStringList &arguments)
    {
        process.start(QStringLiteral(KV_SIMULATOR_PATH), arguments);
        process.waitForStarted();
        process.waitForFinished(20000);
        return &process;
    }

private slots:
    // A report goes out only when the pair of states changes. Input 2 counts as held while either
    // its key or its button is down, so this sequence yields exactly four reports.
    void windowSendsBothStatesOnEveryChange()
    {
        const auto dir = kv::test::ScratchDirectory::forSockets();
        kv::test::ServerHarness harness;
        QVERIFY(!harness.server.start(dir.file("sim.sock")));
        kv::ReportClient client;
        // The window calls this function whenever it wants a connection. Here it connects the
        // test's own client to the harness.
        kv::SimWindow window([&] { return client.connectTo(dir.file("sim.sock")); },
                             clientSender(client), QStringLiteral("test"));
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
        // After 50 ms more, the recorder must still hold exactly the four reports, so no duplicate
        // or late report followed.
        QTest::qWait(50);
        QCOMPARE(harness.recorder.reports(), expected);
        QCOMPARE(window.currentReport(), (Report { 0, 0 }));
        QVERIFY(!button2->isDown());
    }

    // Started before the program, the window waits for it; what is held meanwhile reaches
    // it when it appears, and again when it is started anew.
    void windowWaitsForTheProgram()
    {
        // No listener exists yet, so the window starts out in its waiting state.
        const auto dir = kv::test::ScratchDirectory::forSockets();
        const std::string path = dir.file("sim.sock");
        kv::ReportClient client;
        kv::SimWindow window([&] { return client.connectTo(path); }, clientSender(client),
                             QStringLiteral("test"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *status = window.findChild<QLabel *>(QStringLiteral("status"));
        QVERIFY(status);
        QCOMPARE(status->text(), QStringLiteral("waiting for the program…"));
        QVERIFY2(status->toolTip().contains(QStringLiteral("nothing listens")),
                 qPrintable(status->toolTip()));
        // Key 1 is pressed while nothing listens. The window keeps {1,0} and must send it once it
        // connects.
        QTest::keyPress(&window, Qt::Key_1);

        {
            kv::test::ServerHarness first;
            QVERIFY(!first.server.start(path));
            // The window connects on its own timer: the event loop has to run meanwhile.
            QTRY_COMPARE(first.recorder.reports(), (std::vector<Report> { { 1, 0 } }));
            QTRY_VERIFY(status->text().startsWith(QStringLiteral("Sent")));
        }
        // When the first harness leaves its scope, its server stops. This press finds no program,
        // and the status falls back to waiting.
        QTest::keyPress(&window, Qt::Key_2); // the program has ended: not sent
        QCOMPARE(status->text(), QStringLiteral("waiting for the program…"));

        kv::test::ServerHarness second;
        QVERIFY(!second.server.start(path));
        // The second listener gets a single {1,1}, both keys as now held, rather than the changes
        // made while nothing listened.
        QTRY_COMPARE(second.recorder.reports(), (std::vector<Report> { { 1, 1 } }));
    }

    // The program the window sent to ends and another copy takes the socket over: the window
    // shows the loss, connects to the new listener within about a second, and sends it what
    // it holds, in order: the changes made meanwhile are not lost, whether the loss was seen
    // before the next press or by it.
    void windowReconnectsAfterATakeoverAndSendsWhatItHolds_data()
    {
        QTest::addColumn<bool>("lossSeenFirst");
        QTest::newRow("loss seen before the press") << true;
        QTest::newRow("loss seen by the press") << false;
    }
    void windowReconnectsAfterATakeoverAndSendsWhatItHolds()
    {
        QFETCH(bool, lossSeenFirst);
        const auto dir = kv::test::ScratchDirectory::forSockets();
        const std::string path = dir.file("sim.sock");
        kv::ReportClient client;
        // The sixth argument lets the window ask the client whether its link is lost, using the
        // client's check.
        kv::SimWindow window(
            [&] { return client.connectTo(path); }, clientSender(client), QStringLiteral("test"),
            {}, nullptr,
            [&client] {
                const kv::ReportClient::Check check = client.check();
                return kv::SimWindow::LinkCheck { check.lost, check.allRead, check.reason };
            });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *status = window.findChild<QLabel *>(QStringLiteral("status"));
        QVERIFY(status);
        auto first = std::make_unique<kv::test::ServerHarness>();
        QVERIFY(!first->server.start(path));
        // The test waits until the window has connected before pressing, so the first report goes
        // to the first server.
        QTRY_VERIFY(status->text().startsWith(QStringLiteral("Sending to")));
        QTest::keyPress(&window, Qt::Key_1);
        QTRY_COMPARE(first->recorder.reports(), (std::vector<Report> { { 1, 0 } }));

        // Destroying the harness stops the first server while the window still holds key 1.
        first.reset(); // the first copy ends
        if (lossSeenFirst)
            QTRY_COMPARE(status->text(), QStringLiteral("Connection lost; reconnecting…"));
        kv::test::ServerHarness second; // and the second takes the socket over
        QVERIFY(!second.server.start(path));
        // Key 2 pressed gives {1,1}, key 2 released gives {1,0} and key 1 released gives {0,0}.
        // When the loss was seen before the press, the reconnection first sends the held {1,0},
        // making four.
        std::vector<Report> expected { { 1, 1 }, { 1, 0 }, { 0, 0 } };
        if (lossSeenFirst) {
            // Connected again before the press: the held input is told first.
            QTRY_COMPARE_WITH_TIMEOUT(second.recorder.reports(), (std::vector<Report> { { 1, 0 } }),
                                      1500);
            expected.insert(expected.begin(), { 1, 0 });
        }
        QTest::keyPress(&window, Qt::Key_2);
        QTest::keyRelease(&window, Qt::Key_2);
        QTest::keyRelease(&window, Qt::Key_1);
        // The 1500 ms limit bounds reconnecting and sending to about a second.
        QTRY_COMPARE_WITH_TIMEOUT(second.recorder.reports(), expected, 1500);
        QTRY_VERIFY(status->text().contains(QStringLiteral("test")));
        // 300 ms of quiet, then the same comparison, shows that nothing was sent twice after
        // reconnecting.
        QTest::qWait(300);
        QCOMPARE(second.recorder.reports(), expected); // nothing sent twice
    }

    // Each row gives the device names and the button captions expected from them. Empty names fall
    // back to numbered inputs, and each caption names its key.
    void buttonsAreNamedAfterTheDevices_data()
    {
        QTest::addColumn<QString>("name1");
        QTest::addColumn<QString>("name2");
        QTest::addColumn<QString>("caption1");
        QTest::addColumn<QString>("caption2");
        QTest::newRow("devices told") << "Touchpad"
                                      << "Starting Block"
                                      << "Touchpad\n(key 1)"
                                      << "Starting Block\n(key 2)";
        QTest::newRow("not told") << ""
                                  << ""
                                  << "Input 1\n(key 1)"
                                  << "Input 2\n(key 2)";
    }
    void buttonsAreNamedAfterTheDevices()
    {
        QFETCH(QString, name1);
        QFETCH(QString, name2);
        QFETCH(QString, caption1);
        QFETCH(QString, caption2);
        // The connect function always fails and the sender never sends, so only the captions are
        // tested.
        kv::SimWindow window([] { return std::optional<std::string>("no program"); },
                             [](const Report &, std::string &) { return false; },
                             QStringLiteral("test"), { name1, name2 });
        QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("input1Button"))->text(), caption1);
        QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("input2Button"))->text(), caption2);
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
        // 99999999999 is beyond the range of a 32-bit int.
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

    // Steps are due at 0, 100, 100 and 350 ms from the start. No report may come before its
    // deadline, and the last may be at most 50 ms late, so lateness must not add up from step to
    // step.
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
            // Lateness is measured against start plus the step's own time, not against when the
            // previous report went out.
            const auto late = sent[i].second - (start + std::chrono::milliseconds(expectedMs[i]));
            // Never early; a late wake-up does not push the next step back.
            QVERIFY(late >= std::chrono::milliseconds(0));
        }
        const auto lastLate = sent[3].second - (start + std::chrono::milliseconds(350));
        QVERIFY(lastLate < std::chrono::milliseconds(50));
    }

    // send takes reports written with a comma or a space, and with negative states. --socket works
    // both as a separate argument and in the = form. The last of the 1001 flood reports is
    // expected to be {1,0}.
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
        // Rows that fail to reach or are refused by a listener exit with 1; rows with bad
        // arguments or script input exit with 2.
        const QString nowhere = QStringLiteral("/tmp/kv330-nobody-listens-here.sock");
        QTest::newRow("nothing listens") << QStringList { "--socket", nowhere, "send", "1,0" }
                                         << QByteArray() << 1 << "nothing listens on " + nowhere;
        // "-" reads the script from standard input, and the error names it "<stdin>" with the
        // failing line, here 3.
        QTest::newRow("malformed script names its line")
            << QStringList { "--socket", nowhere, "script", "-" }
            << QByteArray("# ok\n0 1 0\n10 1\n") << 2 << QStringLiteral("<stdin>:3:");
        QTest::newRow("bad report")
            << QStringList { "send", "1,x" } << QByteArray() << 2 << QStringLiteral("report 1");
        QTest::newRow("unknown mode")
            << QStringList { "dance" } << QByteArray() << 2 << QStringLiteral("unknown mode dance");
        QTest::newRow("bad flood count")
            << QStringList { "flood", "-3" } << QByteArray() << 2 << QStringLiteral("flood needs");
        // 4 is outside the device numbers 0 to 3.
        QTest::newRow("device number out of range")
            << QStringList { "--types", "0,4" } << QByteArray() << 2
            << QStringLiteral("--types needs two device numbers from 0 to 3");
        QTest::newRow("types for a mode without buttons")
            << QStringList { "--types", "0,1", "send", "1,0" } << QByteArray() << 2
            << QStringLiteral("--types names the window's buttons");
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
        // Closing the write channel ends standard input, so a script read from "-" sees its end
        // instead of waiting.
        process.write(input);
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), exitCode);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(errors.contains(message), qPrintable(errors));
    }

    // The 65th client is told why it is turned away, and the simulator says so and fails.
    void programTurnedAwayFailsWithTheReason()
    {
        // All MaxClients places are filled first. Then both send and script runs must exit 1 with
        // the server's reason, and the server must have received nothing from them.
        const auto dir = kv::test::ScratchDirectory::forSockets();
        const std::string path = dir.file("full.sock");
        kv::test::ServerHarness harness;
        QVERIFY(!harness.server.start(path));
        std::vector<std::unique_ptr<kv::ReportClient>> clients;
        for (int i = 0; i < kv::ReportServer::MaxClients; ++i) {
            clients.push_back(std::make_unique<kv::ReportClient>());
            QVERIFY(!clients.back()->connectTo(path));
            QVERIFY(clients.back()->send({ i, 0 }));
            QCOMPARE(harness.recorder.waitForReports(static_cast<std::size_t>(i) + 1).size(),
                     static_cast<std::size_t>(i) + 1);
        }
        for (const char *mode : { "send", "script" }) {
            QProcess process;
            const bool script = std::string(mode) == "script";
            process.start(QStringLiteral(KV_SIMULATOR_PATH),
                          { QStringLiteral("--socket"), QString::fromStdString(path),
                            QString::fromLatin1(mode),
                            script ? QStringLiteral("-") : QStringLiteral("1,0") });
            QVERIFY(process.waitForStarted());
            process.write("0 1 0\n10 0 0\n");
            process.closeWriteChannel();
            QVERIFY(process.waitForFinished(20000));
            QCOMPARE(process.exitCode(), 1);
            const QString errors = QString::fromUtf8(process.readAllStandardError());
            QVERIFY2(errors.contains(QStringLiteral("turned this client away: too many clients")),
                     qPrintable(errors));
        }
        QCOMPARE(harness.recorder.reports().size(),
                 static_cast<std::size_t>(kv::ReportServer::MaxClients));

        // With a place free, the same succeeds once every report was read.
        clients.pop_back();
        // With one place free, the same send succeeds, and its two reports bring the count to
        // MaxClients + 2.
        QProcess process;
        runSimulator(process,
                     { QStringLiteral("--socket"), QString::fromStdString(path),
                       QStringLiteral("send"), QStringLiteral("1,0"), QStringLiteral("0,0") });
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(harness.recorder.reports().size(),
                 static_cast<std::size_t>(kv::ReportServer::MaxClients) + 2);
    }

    void clientRefusesAListenerOfAnotherUser()
    {
        const auto dir = kv::test::ScratchDirectory::forSockets();
        const std::string path = dir.file("s.sock");
        kv::test::ServerHarness harness;
        QVERIFY(!harness.server.start(path));
        kv::ReportClient client;
        // getuid() + 1 differs from the owner of a socket this process created, so connecting is
        // refused. The message names the real owner's uid, and the client stays unconnected.
        const std::optional<std::string> refused = client.connectTo(path, getuid() + 1);
        QVERIFY(refused.has_value());
        QVERIFY2(refused->find("belongs to another user (uid " + std::to_string(getuid()) + ")")
                     != std::string::npos,
                 refused->c_str());
        QVERIFY(!client.isConnected());
        QVERIFY(!client.connectTo(path, getuid()));
    }

    // A real listener of another user (possible only for root to set up).
    void programRefusesToSendToAnotherUsersListener()
    {
        if (geteuid() != 0)
            QSKIP("only root can listen as another user here");
        const auto dir = kv::test::ScratchDirectory::forSockets();
        // The child drops to uid 65534 before binding, so the directory must be writable by any
        // user.
        QCOMPARE(chmod(dir.path().c_str(), 0777), 0);
        const std::string path = dir.file("other.sock");
        // The child writes one byte after listen, and the parent blocks on reading it, so the
        // simulator runs only once the listener exists. O_CLOEXEC keeps both ends out of the
        // simulator process.
        int ready[2] = { -1, -1 };
        QCOMPARE(pipe2(ready, O_CLOEXEC), 0);
        kv::UniqueFd readyRead(ready[0]);
        kv::UniqueFd readyWrite(ready[1]);
        // In a multithreaded process only async-signal-safe calls are allowed after fork. Each
        // failure exits with its own code, 3, 4 or 5, and pause holds the listener until the
        // parent kills the child.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Only system calls from here: the test process has threads.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(3);
            const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            // Copying size + 1 bytes includes the terminating NUL.
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
                || listen(fd, 4) != 0)
                _exit(4);
            const char byte = 'x';
            if (write(ready[1], &byte, 1) != 1)
                _exit(5);
            pause();
            _exit(0);
        }
        // With the parent's write end closed, a child that dies without writing makes read return
        // 0, so the check fails instead of hanging.
        readyWrite.reset();
        char byte = 0;
        QCOMPARE(read(readyRead.get(), &byte, 1), ssize_t(1));
        QProcess process;
        runSimulator(process,
                     { QStringLiteral("--socket"), QString::fromStdString(path),
                       QStringLiteral("send"), QStringLiteral("1,0") });
        // The child is killed and reaped only after the simulator has finished.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        QCOMPARE(process.exitCode(), 1);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(errors.contains(QStringLiteral("belongs to another user (uid 65534)")),
                 qPrintable(errors));
    }

    void monitorLinesSayBothStates()
    {
        // tzset applies TZ=UTC to this process, so the stamp prints the same everywhere.
        qputenv("TZ", "UTC");
        tzset();
        // 10 * 3600 + 4 * 60 + 5 = 36,245 s is 10:04:05 UTC. 123,456,789 ns prints as .123, the
        // fraction cut to milliseconds.
        const timespec stamp { 10 * 3600 + 4 * 60 + 5, 123'456'789 };
        QCOMPARE(kv::monitorLine({ 1, 0 }, stamp, false),
                 std::string("10:04:05.123  input 1 pressed   input 2 released"));
        QCOMPARE(
            kv::monitorLine({ 0, 1 }, stamp, true),
            std::string("10:04:05.123  input 1 released  input 2 pressed   (read at opening)"));
        // A state of -1 prints as released.
        QCOMPARE(kv::monitorLine({ -1, 1 }, stamp, false),
                 std::string("10:04:05.123  input 1 released  input 2 pressed"));
    }

    void monitorSendsTheUserToTheProgramWhenTheSocketIsTheSource_data()
    {
        // An empty config writes no file, while KV330_CONFIG still points at its path.
        QTest::addColumn<QByteArray>("config"); // empty: no file
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no file") << QByteArray() << 1
                                 << QStringLiteral("the configured source is the simulator socket");
        QTest::newRow("socket named")
            << QByteArray("source = socket\n") << 1 << QStringLiteral("run kv330-vivido-vizid");
        QTest::newRow("unusable file")
            << QByteArray("source = serial\n") << 2 << QStringLiteral("needs serial.device");
    }
    // With the socket as source, either by default or named, the monitor points the user elsewhere
    // with exit 1. An unusable config exits 2. In every row nothing is printed to standard output.
    void monitorSendsTheUserToTheProgramWhenTheSocketIsTheSource()
    {
        QFETCH(QByteArray, config);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const kv::test::ScratchDirectory dir;
        const std::string file = dir.file("kv330.conf");
        if (!config.isEmpty())
            std::ofstream(file) << config.toStdString();
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KV330_CONFIG"), QString::fromStdString(file));
        process.setProcessEnvironment(environment);
        runSimulator(process, { QStringLiteral("monitor") });
        QCOMPARE(process.exitCode(), exitCode);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(errors.contains(message), qPrintable(errors));
        QVERIFY(process.readAllStandardOutput().isEmpty());
    }

    // An input device given as a FIFO: each change a line, the states at each opening
    // marked, the device's going and coming told, until interrupted.
    void monitorPrintsEachChangeOfTheConfiguredDevice()
    {
        const auto dir = kv::test::ScratchDirectory::forSockets();
        const std::string fifo = dir.file("events");
        // The configured input device is this FIFO. Each time a writer opens it and leaves, the
        // monitor sees the device open and then go away.
        QCOMPARE(mkfifo(fifo.c_str(), 0600), 0);
        const std::string file = dir.file("kv330.conf");
        std::ofstream(file) << "source = input\ninput.device = " << fifo
                            << "\ninput.key1 = KEY_F1\ninput.key2 = KEY_F2\n";
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KV330_CONFIG"), QString::fromStdString(file));
        environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KV_SIMULATOR_PATH), { QStringLiteral("monitor") });
        QVERIFY(process.waitForStarted());
        QString out;
        QString errors;
        const auto read = [&] {
            out += QString::fromUtf8(process.readAllStandardOutput());
            errors += QString::fromUtf8(process.readAllStandardError());
        };
        using kv::test::keyEvent;
        using kv::test::stampedAt;
        // Opening a FIFO for writing blocks until the monitor has it open for reading, so the
        // records cannot be written too early.
        const auto plugIn = [&fifo](const std::vector<input_event> &records) {
            kv::UniqueFd writer(open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
            const std::string bytes = kv::test::bytesOf(records);
            return writer
                && write(writer.get(), bytes.data(), bytes.size())
                == static_cast<ssize_t>(bytes.size());
        };
        // The expected lines below show these stamps printed as 10:00:00.250, 10:00:01.000 and
        // 10:00:02.999. So 36,000 s with 250,000 is 10:00:00 UTC and 250 ms.
        QVERIFY(plugIn({ stampedAt(keyEvent(KEY_F1, 1), 36'000, 250'000),
                         stampedAt(keyEvent(KEY_F2, 1), 36'001, 0),
                         stampedAt(keyEvent(KEY_F1, 0), 36'002, 999'000) }));
        QTRY_VERIFY_WITH_TIMEOUT((read(), errors.contains(QStringLiteral("went away"))), 10000);
        // A second opening with no records only makes the device come back, giving the second
        // "read at opening" line.
        QVERIFY(plugIn({}));
        QTRY_VERIFY_WITH_TIMEOUT((read(), errors.contains(QStringLiteral("is back"))), 10000);
        QTRY_VERIFY_WITH_TIMEOUT((read(), out.count(QStringLiteral("read at opening")) == 2),
                                 10000);
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        // SIGINT must end the monitor normally with exit code 0.
        QVERIFY(process.waitForFinished(10000));
        read();
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        // Five lines: the first opening, the three changes and the second opening.
        QCOMPARE(lines.size(), 5);
        QVERIFY2(lines[0].endsWith(
                     QStringLiteral("input 1 released  input 2 released  (read at opening)")),
                 qPrintable(out));
        QCOMPARE(lines[1], QStringLiteral("10:00:00.250  input 1 pressed   input 2 released"));
        QCOMPARE(lines[2], QStringLiteral("10:00:01.000  input 1 pressed   input 2 pressed"));
        QCOMPARE(lines[3], QStringLiteral("10:00:02.999  input 1 released  input 2 pressed"));
        QVERIFY2(lines[4].endsWith(QStringLiteral("(read at opening)")), qPrintable(out));
        QVERIFY2(errors.contains(QStringLiteral("inputs from input device ")
                                 + QString::fromStdString(fifo)),
                 qPrintable(errors));
    }

    // Help and version need no display.
    void helpAndVersionWithoutADisplay()
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without these variables no display or platform is chosen, so both options must work
        // without one.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(environment);
        runSimulator(process, { QStringLiteral("--help") });
        QCOMPARE(process.exitCode(), 0);
        const QString help = QString::fromUtf8(process.readAllStandardOutput());
        for (const char *word :
             { "interactive", "send", "script", "flood", "monitor", "--socket", "--types" })
            QVERIFY2(help.contains(QLatin1String(word)), word);

        runSimulator(process, { QStringLiteral("--version") });
        QCOMPARE(process.exitCode(), 0);
        // The literal and the version macro join into one string, so the output must be the
        // program name, the version and a newline.
        QCOMPARE(process.readAllStandardOutput(), QByteArray("kv330-sim " KV_PROGRAM_VERSION "\n"));
    }
};

QTEST_MAIN(SimulatorTest)
#include "simulator_test.moc"
