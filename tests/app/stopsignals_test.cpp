// Stop signals: taken on the window thread, and answered as the Exit button is, without a
// box to answer when the settings cannot be written.
#include "app/programwindows.h"
#include "app/stopsignals.h"
#include "storage/settingsfile.h"
#include "tests/app/scratchworkingdirectory.h"
#include "tests/common/settableclock.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <memory>

using namespace kv;

namespace {

// What a stream written by the code under test holds.
QByteArray contentsOf(std::FILE *stream)
{
    // Flushing makes the code's writes visible before rewinding. The loop ends when fread returns
    // 0, at end of file or on error.
    std::fflush(stream);
    std::rewind(stream);
    QByteArray bytes;
    char buffer[512];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, stream))
        bytes.append(buffer, qsizetype(got));
    return bytes;
}

// The deleter for unique_ptr, so each tmpfile is closed, and so removed, when the test ends.
struct FileCloser
{
    void operator()(std::FILE *file) const { std::fclose(file); }
};

} // namespace

class StopSignalsTest : public QObject
{
    Q_OBJECT

private slots:
    // Sent to this thread only: the test runner's other threads keep the default action.
    void initTestCase() { blockStopSignals(); }

    void init() { m_scratch = std::make_unique<kv::test::ScratchWorkingDirectory>(); }
    // The windows go before the scratch directory that holds their settings and journal.
    void cleanup()
    {
        m_windows.reset();
        m_scratch.reset();
    }

    void eachStopSignalReachesTheWindowThread_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void eachStopSignalReachesTheWindowThread()
    {
        QFETCH(int, signalNumber);
        // A fresh StopSignals for each row; isValid must hold before any signal is raised.
        StopSignals stopSignals;
        QVERIFY(stopSignals.isValid());
        QSignalSpy received(&stopSignals, &StopSignals::received);
        // raise delivers to the calling thread, where initTestCase blocked these signals, so the
        // object receives the signal instead of the default action stopping the test.
        QCOMPARE(std::raise(signalNumber), 0);
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toInt(), signalNumber);
        // Two at once are both told.
        QCOMPARE(std::raise(SIGHUP), 0);
        QCOMPARE(std::raise(SIGTERM), 0);
        QTRY_COMPARE(received.count(), 3);
    }

    void stopSignalSavesTheSettingsAsExitDoes()
    {
        start();
        TMainForm &main = m_windows->MainForm;
        main.move(30, 20);
        QSignalSpy closed(&main, &TMainForm::closed);
        const std::unique_ptr<std::FILE, FileCloser> errors(std::tmpfile());

        // 0 means the settings were written. The window hides without emitting closed, the
        // ShowVizid timer stops, and nothing goes to the error stream.
        QCOMPARE(closeForStopSignal(main, SIGTERM, errors.get()), 0);
        QVERIFY(!main.isVisible());
        QVERIFY(!main.ShowVizid()->isActive());
        QCOMPARE(closed.count(), 0);
        QCOMPARE(contentsOf(errors.get()), QByteArray());
        const SettingsFile written(m_scratch->filePath("KV330Settings.ini").toStdString());
        // A default of −1 makes a missing key fail instead of matching.
        QCOMPARE(written.readInteger("Form", "Left", -1), main.pos().x());
        QCOMPARE(written.readInteger("Form", "Top", -1), main.pos().y());
        QCOMPARE(written.readInteger("Display", "SHeight", -1), 300);
    }

    void stopSignalEndsTheProgramWhenTheSettingsCannotBeWritten()
    {
        const QString path = m_scratch->filePath("KV330Settings.ini");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Form]\nLeft=7\n");
        }
        // Owner-read only, so writing the settings fails.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        start();
        TMainForm &main = m_windows->MainForm;
        int boxes = 0;
        // A box shown by the form is counted instead, and none may be.
        main.setErrorBox([&](const QString &, const QString &) { ++boxes; });
        const std::unique_ptr<std::FILE, FileCloser> errors(std::tmpfile());

        // 1 means the settings could not be written. The message goes to the stream as one line
        // ending in a newline, naming the file and the signal number.
        QCOMPARE(closeForStopSignal(main, SIGHUP, errors.get()), 1);
        QVERIFY(!main.isVisible());
        QCOMPARE(boxes, 0);
        const QByteArray told = contentsOf(errors.get());
        QVERIFY2(
            told.startsWith(
                QStringLiteral("KV330 Vivido Vizid: Unable to write to %1. The settings file is "
                               "read-only. Stopped by signal %2")
                    .arg(path)
                    .arg(SIGHUP)
                    .toLocal8Bit()),
            told.constData());
        QVERIFY(told.endsWith('\n'));
    }

private:
    void start()
    {
        m_windows = std::make_unique<ProgramWindows>(m_clock, m_scratch->filePath("journal"));
        m_windows->MainForm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_windows->MainForm));
    }

    kv::test::SettableClock m_clock;
    std::unique_ptr<kv::test::ScratchWorkingDirectory> m_scratch;
    std::unique_ptr<ProgramWindows> m_windows;
};

QTEST_MAIN(StopSignalsTest)
#include "stopsignals_test.moc"
