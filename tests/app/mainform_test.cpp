// The main window: start-up and shutdown with the settings file, keys, the log toggle
// and the introduction demo.
#include "app/programwindows.h"
#include "assets/pictureresources.h"
#include "core/timelinerecorder.h"
#include "device/controllerbinding.h"
#include "storage/settingsfile.h"
#include "tests/app/scratchworkingdirectory.h"
#include "tests/common/linkstatuslabels.h"
#include "tests/common/paintcounter.h"
#include "tests/common/settableclock.h"
#include "ui/measuring/linkstatusstrip.h"
#include "ui/measuring/loggridmodel.h"
#include "widgets/twslabel.h"
#include "widgets/twslimage.h"
#include "widgets/twstechnicalline.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

using namespace kv;
using kv::test::chatterLabel;
using kv::test::journalLabel;
using kv::test::messageLabel;
using kv::test::sourceLabel;
using kv::test::stateLabel;

namespace {

// Creates or truncates the file at the path and writes the bytes in one call; the scratch
// directory is the usual target, and several tests write a settings file there before start() so
// the window reads it on showing.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // QVERIFY returns only from this helper when the open fails: the failure is recorded, but the
    // calling test goes on and starts with no file written.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one in the checks below.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A process number that no running process has: a child that has ended and been waited for.
pid_t endedProcess()
{
    // The child leaves at once through _exit, without running the parent's exit handlers or Qt
    // teardown in the copied process.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Waiting on the child reaps it, so the number returned names no running process when the
    // start-up sweep later looks at a leftover carrying it.
    return child;
}

} // namespace

// Each test function gets a fresh scratch working directory from init() and builds its own
// ProgramWindows through start(); cleanup() tears both down, so no window, file or setting carries
// over from one test to the next.
class MainFormTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every test function, so each test sees an empty scratch directory
    // and no settings file unless it writes one.
    void init() { m_scratch = std::make_unique<kv::test::ScratchWorkingDirectory>(); }
    void cleanup()
    {
        // The windows go first, the reverse of the order init() and start() made them, so the
        // scratch directory outlives everything created inside it.
        m_windows.reset();
        m_scratch.reset();
    }

    // With no settings file the window opens with defaults and, on closing, writes all eight
    // values into a new file.
    void firstStartWithoutSettingsFile()
    {
        start();
        TMainForm &main = m_windows->MainForm;
        QCOMPARE(main.windowTitle(), QStringLiteral("KV330 Vivido Vizid 1.1"));
        QCOMPARE(main.StartDirectory(), m_scratch->path());
        QCOMPARE(main.pos(), QPoint(0, 0));
        // The home layout keeps its 978 x 466 pixels; the link status strip lies below it.
        QCOMPARE(main.size(), QSize(978, 466 + LinkStatusStrip::StripHeight));
        QCOMPARE(main.PanelMain()->geometry(), QRect(0, 0, 978, 466));
        QCOMPARE(main.linkStatusStrip()->geometry(),
                 QRect(0, 466, 978, LinkStatusStrip::StripHeight));
        QVERIFY(main.linkStatusStrip()->isVisible());
        // Input type 0 is captioned "Touchpad" on both lamps.
        QCOMPARE(main.linkStatusStrip()->lamp(1)->caption(), QStringLiteral("1 Touchpad"));
        QCOMPARE(main.linkStatusStrip()->lamp(2)->caption(), QStringLiteral("2 Touchpad"));
        QCOMPARE(main.core().inputType(1), 0);
        QCOMPARE(main.core().inputType(2), 0);
        const ReadoutGeometry &g = main.displayGeometry();
        // The default readout rectangle is 400 by 300 at the origin, which is what the Display
        // section holds when written back.
        QCOMPARE(QRect(g.DisplayLeft, g.DisplayTop, g.DisplayWidth, g.DisplayHeight),
                 QRect(0, 0, 400, 300));
        QVERIFY(!m_windows->LogForm.isVisible());
        QVERIFY(!m_windows->ConfigureForm.isVisible());
        QVERIFY(!m_windows->DisplayForm.isVisible());
        // The introduction demo's timer runs from the moment the window is shown.
        QVERIFY(main.ShowVizid()->isActive());
        // Keys in the later tests are sent to the focus widget, which starts out as the Exit
        // button.
        QCOMPARE(QApplication::focusWidget(), main.ButtonExit());

        QSignalSpy closed(&main, &TMainForm::closed);
        // close() returns true only once the settings were written; the refused-write tests rely
        // on it returning false.
        QVERIFY(main.close());
        QCOMPARE(closed.count(), 1);
        // Sections come out in the order Form, Input1, Input2, Display, with LF line ends when no
        // file existed before.
        QCOMPARE(readFile(m_scratch->filePath("KV330Settings.ini")),
                 QByteArray("[Form]\nLeft=0\nTop=0\n[Input1]\nType=0\n[Input2]\nType=0\n"
                            "[Display]\nSLeft=0\nSTop=0\nSWidth=400\nSHeight=300\n"));
    }

    // Each row gives the stored file, the values the window should take from it and the lamp
    // captions those input types give.
    void settingsAreLoadedAndWrittenBack_data()
    {
        const QSize screen = QGuiApplication::primaryScreen()->size();
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<int>("type1");
        QTest::addColumn<int>("type2");
        QTest::addColumn<QRect>("readout");
        QTest::addColumn<QString>("lamp1");
        QTest::addColumn<QString>("lamp2");
        // Out-of-range values such as type -2 or a 5000-pixel height are taken as they are, and an
        // unnamed type is captioned by its number, as "1 type 7".
        QTest::newRow("values as stored")
            << QByteArray("[Form]\nLeft=12\nTop=40\n[Input1]\nType=7\n[Input2]\nType=-2\n"
                          "[Display]\nSLeft=-5\nSTop=6\nSWidth=640\nSHeight=5000\n")
            << QPoint(12, 40) << 7 << -2 << QRect(-5, 6, 640, 5000) << "1 type 7"
            << "2 type -2";
        // A left edge one pixel past the screen's width falls back to 0 while Top=40 is still
        // used; the missing sections give their defaults.
        QTest::newRow("left beyond the screen")
            << QStringLiteral("[Form]\nLeft=%1\nTop=40\n").arg(screen.width() + 1).toLatin1()
            << QPoint(0, 40) << 0 << 0 << QRect(0, 0, 400, 300) << "1 Touchpad"
            << "2 Touchpad";
        // Section and key names match whatever their case; "abc" leaves Left at 0, "$20" is read
        // as hex 32, " 0x3 " with spaces as 3 ("Push Button"), and "12px" is refused so the width
        // stays 400.
        QTest::newRow("junk and hexadecimal")
            << QByteArray("[form]\nleft=abc\nTOP=$20\n[Input1]\nType = 0x3 \n"
                          "[Display]\nSWidth=12px\n")
            << QPoint(0, 32) << 3 << 0 << QRect(0, 0, 400, 300) << "1 Push Button"
            << "2 Touchpad";
    }
    // Loads a stored file, checks every value reached the window, then reads the file written on
    // closing back through SettingsFile.
    void settingsAreLoadedAndWrittenBack()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QPoint, position);
        QFETCH(int, type1);
        QFETCH(int, type2);
        QFETCH(QRect, readout);
        QFETCH(QString, lamp1);
        QFETCH(QString, lamp2);
        writeFile(m_scratch->filePath("KV330Settings.ini"), stored);
        start();
        TMainForm &main = m_windows->MainForm;
        QCOMPARE(main.linkStatusStrip()->lamp(1)->caption(), lamp1);
        QCOMPARE(main.linkStatusStrip()->lamp(2)->caption(), lamp2);
        QCOMPARE(main.pos(), position);
        QCOMPARE(main.core().inputType(1), type1);
        QCOMPARE(main.core().inputType(2), type2);
        const ReadoutGeometry &g = main.displayGeometry();
        QCOMPARE(QRect(g.DisplayLeft, g.DisplayTop, g.DisplayWidth, g.DisplayHeight), readout);

        QVERIFY(main.close());
        // Written back as they stood, out-of-range values included.
        const kv::SettingsFile written(m_scratch->filePath("KV330Settings.ini").toStdString());
        // The fallback of -1 means a key that was not written fails the comparison rather than
        // passing as a zero.
        QCOMPARE(written.readInteger("Form", "Left", -1), position.x());
        QCOMPARE(written.readInteger("Form", "Top", -1), position.y());
        QCOMPARE(written.readInteger("Input1", "Type", -1), type1);
        QCOMPARE(written.readInteger("Input2", "Type", -1), type2);
        QCOMPARE(written.readInteger("Display", "SLeft", -1), readout.left());
        QCOMPARE(written.readInteger("Display", "SHeight", -1), readout.height());
    }

    // The stored Top is the screen's height, which the window moves up on showing; the moved
    // position, not the stored one, is what closing saves.
    void titleBarBelowTheScreenIsBroughtBackAndSavedSo()
    {
        // A top edge equal to the screen's height is kept by the bound on the stored values,
        // but would put the whole title bar below the screen.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        writeFile(m_scratch->filePath("KV330Settings.ini"),
                  QStringLiteral("[Form]\nLeft=0\nTop=%1\n").arg(screen.height()).toLatin1());
        start();
        TMainForm &main = m_windows->MainForm;
        const QRect area = main.screen()->availableGeometry();
        const QRect frame = main.frameGeometry();
        // The frame is raised until its bottom meets the bottom of the screen's available area,
        // and its left edge stays at 0.
        QCOMPARE(frame.bottom(), area.bottom());
        QCOMPARE(frame.left(), 0);
        QVERIFY(main.close());
        const kv::SettingsFile written(m_scratch->filePath("KV330Settings.ini").toStdString());
        // The saved Top is the frame's corrected top edge.
        QCOMPARE(written.readInteger("Form", "Top", -1), frame.top());
    }

    // While the settings cannot be written the window refuses to close, says why each time, and
    // closes normally once a later write succeeds.
    void refusedWriteKeepsTheWindowOpenUntilARetrySucceeds()
    {
        // A directory where the settings file should be: every write is refused.
        QVERIFY(QDir(m_scratch->path()).mkdir("KV330Settings.ini"));
        start();
        TMainForm &main = m_windows->MainForm;
        // The list is held by reference, so it grows with each box shown after this call.
        const QStringList &boxes = collectErrorBoxes(main);
        QSignalSpy closed(&main, &TMainForm::closed);
        // A refused close also stops the demo timer and leaves the closed signal unsent.
        QVERIFY(!main.close());
        QVERIFY(main.isVisible());
        QVERIFY(!main.ShowVizid()->isActive());
        QCOMPARE(closed.count(), 0);
        const QString expected
            = QStringLiteral("KV330 Vivido Vizid|Unable to write to %1. Cannot read the existing "
                             "file: Is a directory.")
                  .arg(m_scratch->filePath("KV330Settings.ini"));
        QCOMPARE(boxes, QStringList { expected });

        // A second attempt shows a second box: the refusal is reported on every try, not only the
        // first.
        QVERIFY(!main.close());
        QCOMPARE(boxes.size(), 2);

        // Removing the directory lets the retry create the file, and the closed signal then comes
        // once.
        QVERIFY(QDir(m_scratch->path()).rmdir("KV330Settings.ini"));
        QVERIFY(main.close());
        QCOMPARE(closed.count(), 1);
        QVERIFY(readFile(m_scratch->filePath("KV330Settings.ini")).contains("SHeight=300"));
    }

    // The box says why: here the file is too large to add to, in a writable folder.
    void settingsFileTooLargeToAddToSaysSo()
    {
        // 20 MiB of empty lines is a file the save refuses to add to, and the box states that size
        // as "20 MB".
        const QString path = m_scratch->filePath("KV330Settings.ini");
        writeFile(path, QByteArray(20 * 1024 * 1024, '\n'));
        start();
        TMainForm &main = m_windows->MainForm;
        const QStringList &boxes = collectErrorBoxes(main);
        QVERIFY(!main.close());
        QCOMPARE(boxes,
                 QStringList { QStringLiteral("KV330 Vivido Vizid|Unable to write to %1. The file "
                                              "is too large to add to (20 MB).")
                                   .arg(path) });
        // The refused save leaves the file at its full original size.
        QCOMPARE(QFileInfo(path).size(), 20 * 1024 * 1024);
    }

    // A save is one replacement of the file: a key refused halfway leaves the file as it
    // was, not with the keys before it written.
    void saveRefusedHalfwayLeavesTheFileAsItWas()
    {
        // The stored file ends in one long comment line so its size can be set to the byte.
        const QString path = m_scratch->filePath("KV330Settings.ini");
        // At the growth limit exactly: adding [Input1] takes the file over it, so adding
        // [Input2] after it is refused.
        QByteArray stored = "[Form]\nLeft=10\nTop=20\n;";
        // The prefix up to and including the semicolon is 23 bytes, so the run of x is the limit
        // less 24 bytes and the final newline brings the total to the limit exactly.
        stored += QByteArray(qsizetype(kv::SettingsGrowthLimit) - stored.size() - 1, 'x') + '\n';
        QCOMPARE(stored.size(), qsizetype(kv::SettingsGrowthLimit));
        writeFile(path, stored);
        start();
        TMainForm &main = m_windows->MainForm;
        const QStringList &boxes = collectErrorBoxes(main);
        QVERIFY(!main.close());
        QVERIFY(main.isVisible());
        QCOMPARE(boxes,
                 QStringList { QStringLiteral("KV330 Vivido Vizid|Unable to write to %1. The file "
                                              "is too large to add to (1 MB).")
                                   .arg(path) });
        // The file is byte for byte as stored: the key added before the refusal reached no file.
        const QByteArray written = readFile(path);
        QCOMPARE(written.size(), stored.size());
        QVERIFY2(written == stored, written.left(64).constData());
        // Hidden files are listed too, so a temporary file left by the refused replacement would
        // show here.
        QCOMPARE(QDir(m_scratch->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList { QStringLiteral("KV330Settings.ini") });
    }

    // Showing reads the file once for all eight values; closing replaces it once.
    void settingsAreReadOnceAndWrittenInOneReplacement()
    {
        // Hooks count each read of the file and record each write step, to show how often the file
        // is touched on showing and on closing.
        const QString path = m_scratch->filePath("KV330Settings.ini");
        writeFile(path, "[Form]\nLeft=12\nTop=40\n[Input2]\nType=3\n[Display]\nSWidth=640\n");
        int reads = 0;
        QStringList steps;
        // The hooks go in before show(), since showing is when the file is first read.
        start([&](TMainForm &main) {
            main.settingsFile().setReadHook([&](const std::filesystem::path &read) {
                QCOMPARE(QString::fromStdString(read.string()), path);
                ++reads;
            });
            main.settingsFile().setStepHook(
                [&](SettingsWriteStep step, const std::filesystem::path &) {
                    // Records each step by name; the hook returns 0 for every step, and the close
                    // goes through.
                    steps << (step == SettingsWriteStep::CreateTemporary ? "create" : "replace");
                    return 0;
                });
        });
        TMainForm &main = m_windows->MainForm;
        // All the values shown come from the single read made while showing.
        QCOMPARE(reads, 1);
        QCOMPARE(main.pos(), QPoint(12, 40));
        QCOMPARE(main.core().inputType(2), 3);
        QCOMPARE(main.displayGeometry().DisplayWidth, 640);
        QCOMPARE(main.displayGeometry().DisplayHeight, 300);
        // Showing writes nothing.
        QVERIFY(steps.isEmpty());

        QVERIFY(main.close());
        // Closing reads the file once more, then creates a temporary and replaces the file with
        // it, in that order.
        QCOMPARE(reads, 2);
        QCOMPARE(steps, QStringList({ "create", "replace" }));
        // Keys already present stay where they were; the missing Display keys are added after
        // SWidth in their own section, and the absent Input1 section is appended at the end.
        QCOMPARE(readFile(path),
                 QByteArray("[Form]\nLeft=12\nTop=40\n[Input2]\nType=3\n[Display]\nSWidth=640\n"
                            "SLeft=0\nSTop=0\nSHeight=300\n[Input1]\nType=0\n"));
    }

    // Comments, unknown sections, unknown keys and CRLF line ends survive a save; only the missing
    // sections are added, and in the file's own line ends.
    void unknownContentOfTheSettingsFileIsKept()
    {
        const QByteArray stored = "; kept comment\r\n[Other]\r\nKey=value\r\n[Form]\r\n"
                                  "Left=3\r\nExtra = x\r\n";
        writeFile(m_scratch->filePath("KV330Settings.ini"), stored);
        start();
        QVERIFY(m_windows->MainForm.close());
        const QByteArray written = readFile(m_scratch->filePath("KV330Settings.ini"));
        QVERIFY(written.startsWith("; kept comment\r\n[Other]\r\nKey=value\r\n[Form]\r\nLeft=3\r\n"
                                   "Extra = x\r\n"));
        QVERIFY(written.contains("[Display]\r\n"));
    }

    // Each row pairs a file another editor might write with the line end the appended sections
    // must use.
    void settingsFilesOfOtherEditorsKeepTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("eol");
        // A UTF-8 byte order mark before the first section must neither stop [Form] being found
        // nor be dropped.
        QTest::newRow("byte order mark")
            << QByteArray("\xEF\xBB\xBF[Form]\r\nLeft=12\r\nTop=40\r\n; mine\r\n")
            << QByteArray("\r\n");
        QTest::newRow("CR line ends")
            << QByteArray("[Form]\rLeft=12\rTop=40\r; mine\r") << QByteArray("\r");
    }
    void settingsFilesOfOtherEditorsKeepTheirBytes()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, eol);
        writeFile(m_scratch->filePath("KV330Settings.ini"), stored);
        start();
        // The position is read from both files, so the mark and the lone CR line ends are
        // understood.
        QCOMPARE(m_windows->MainForm.pos(), QPoint(12, 40));
        QVERIFY(m_windows->MainForm.close());
        const QByteArray written = readFile(m_scratch->filePath("KV330Settings.ini"));
        QVERIFY2(written.startsWith(stored), written.constData());
        // Form already holds Left and Top with the same values, so nothing is added there and no
        // second [Form] appears.
        QCOMPARE(written.count("[Form]"), 1);
        // Everything appended after the original bytes uses the file's own line end.
        QCOMPARE(written.mid(stored.size()),
                 "[Input1]" + eol + "Type=0" + eol + "[Input2]" + eol + "Type=0" + eol + "[Display]"
                     + eol + "SLeft=0" + eol + "STop=0" + eol + "SWidth=400" + eol + "SHeight=300"
                     + eol);
    }

    // One row locks the file, the other its folder; each has its own explanation in the box.
    void writeProtectedSettingsKeepTheWindowOpen_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only file in a writable folder")
            << false << QStringLiteral("The settings file is read-only.");
        QTest::newRow("writable file in a read-only folder")
            << true << QStringLiteral("The settings file's folder is write-protected.");
    }
    void writeProtectedSettingsKeepTheWindowOpen()
    {
        QFETCH(bool, folder);
        QFETCH(QString, reason);
        const QString path = m_scratch->filePath("KV330Settings.ini");
        const QByteArray stored = "[Form]\nLeft=12\nTop=40\n";
        writeFile(path, stored);
        start();
        TMainForm &main = m_windows->MainForm;
        const QStringList &boxes = collectErrorBoxes(main);
        QSignalSpy closed(&main, &TMainForm::closed);
        // The folder row locks the scratch directory itself, which also blocks the temporary file
        // a save would create beside the settings.
        const QString locked = folder ? m_scratch->path() : path;
        const QFileDevice::Permissions before = QFile::permissions(locked);
        // Owner read and execute only: writing is taken away while the folder can still be listed
        // and the file read.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

        QVERIFY(!main.close());
        QVERIFY(main.isVisible());
        QCOMPARE(closed.count(), 0);
        QCOMPARE(
            boxes,
            QStringList {
                QStringLiteral("KV330 Vivido Vizid|Unable to write to %1. %2").arg(path, reason) });
        // The refused save leaves the file as stored and no temporary file behind.
        QCOMPARE(readFile(path), stored);
        QCOMPARE(QDir(m_scratch->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList { QStringLiteral("KV330Settings.ini") });

        // The permissions are restored before the retry, which then closes the window without
        // another box.
        QVERIFY(QFile::setPermissions(locked, before));
        QVERIFY(main.close());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(boxes.size(), 1);
    }

    // The working folder is removed while it is still the current directory, then the program
    // starts in it.
    void workingFolderRemovedBeforeStartIsNamedOnceAndTheProgramEnds()
    {
        const QString gone = m_scratch->filePath(QStringLiteral("gone"));
        QVERIFY(QDir(m_scratch->path()).mkdir(QStringLiteral("gone")));
        QVERIFY(QDir::setCurrent(gone));
        QVERIFY(QDir(m_scratch->path()).rmdir(QStringLiteral("gone")));
        // Records whether a settings file already sits at the file system root, to check closing
        // did not write one there.
        const bool rootFileBefore = QFile::exists(QStringLiteral("/KV330Settings.ini"));
        start();
        TMainForm &main = m_windows->MainForm;
        QCOMPARE(main.StartDirectory(), gone);
        QCOMPARE(main.pos(), QPoint(0, 0));
        const QStringList &boxes = collectErrorBoxes(main);
        QSignalSpy closed(&main, &TMainForm::closed);

        // Unlike the other refused writes, this one still lets the window close, after one box
        // naming the lost folder.
        QVERIFY(main.close());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(
            boxes,
            QStringList { QStringLiteral("KV330 Vivido Vizid|Unable to write to %1. The working "
                                         "folder no longer exists.")
                              .arg(gone + QStringLiteral("/KV330Settings.ini")) });
        // The save neither fell back to the root nor recreated the removed folder.
        QCOMPARE(QFile::exists(QStringLiteral("/KV330Settings.ini")), rootFileBefore);
        QVERIFY(!QFile::exists(gone));
    }

    // At start the settings file's folder is swept of temporary files left by writers whose
    // process no longer runs.
    void leftoversOfInterruptedWritesAreRemovedAtStart()
    {
        // A leftover named after the settings file with the number of a process that has ended.
        const QString leftover = m_scratch->filePath(
            QStringLiteral(".KV330Settings.ini.%1.77.tmp").arg(endedProcess()));
        // A file with a similar name but not of the temporary pattern must be kept.
        const QString other = m_scratch->filePath(QStringLiteral(".KV330Settings.ini.bak"));
        writeFile(leftover, "[Form]\nLeft=5\n");
        writeFile(other, "kept");
        start();
        QVERIFY(!QFile::exists(leftover));
        QCOMPARE(readFile(other), QByteArray("kept"));
    }

    // Space presses the focused Exit button, which closes the program.
    void spaceOnTheFocusedExitButtonClosesTheProgram()
    {
        start();
        QSignalSpy closed(&m_windows->MainForm, &TMainForm::closed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(closed.count(), 1);
    }

    // Ctrl+Q closes through the same save, so the settings file exists afterwards.
    void ctrlQClosesTheProgramAndWritesTheSettings()
    {
        start();
        QSignalSpy closed(&m_windows->MainForm, &TMainForm::closed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(closed.count(), 1);
        QVERIFY(readFile(m_scratch->filePath("KV330Settings.ini")).contains("[Form]"));
    }

    // Every shortcut of the main window can be found without the README.
    void f1AndTheTooltipListTheShortcuts()
    {
        // F1 opens a box titled "Keyboard Shortcuts"; it is shown without blocking, or keyClick
        // would not return while it is open.
        start();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        QMessageBox *list = nullptr;
        // The box is found among the visible top-level windows by its title.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->windowTitle() == "Keyboard Shortcuts")
                list = qobject_cast<QMessageBox *>(window);
        }
        QVERIFY(list);
        // Each shortcut must appear both in the box and in the main panel's tooltip.
        for (const char *key : { "Alt+L", "Alt+T", "Alt+H", "Ctrl+Q", "F1" }) {
            QVERIFY2(list->text().contains(QLatin1String(key)), key);
            QVERIFY2(m_windows->MainForm.PanelMain()->toolTip().contains(QLatin1String(key)), key);
        }
    }

    // Alt toggles the log window whether or not Shift is also held; Ctrl or no modifier leaves it
    // alone.
    void altLTogglesTheLogWindow_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("toggles");
        QTest::newRow("Alt+L") << Qt::KeyboardModifiers(Qt::AltModifier) << true;
        QTest::newRow("Alt+Shift+L") << (Qt::AltModifier | Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+L") << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
        QTest::newRow("L") << Qt::KeyboardModifiers() << false;
    }
    void altLTogglesTheLogWindow()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, toggles);
        start();
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus, Qt::Key_L, modifiers);
        QCOMPARE(m_windows->LogForm.isVisible(), toggles);
        // A second press hides the window again where the first showed it, and changes nothing
        // where it did not.
        QTest::keyClick(focus, Qt::Key_L, modifiers);
        QVERIFY(!m_windows->LogForm.isVisible());
        // The Log button itself stays hidden; the key is what reaches the log window.
        QVERIFY(!m_windows->MainForm.ButtonLog()->isVisible());
    }

    // Key presses and releases in the main window are recorded in the log grids at the clock's
    // time.
    void keysInTheMainWindowAreLogged()
    {
        start();
        QWidget *focus = QApplication::focusWidget();
        // 9 h, 5 min and 3.007 s: 32,400,000 + 300,000 + 3,007 = 32,703,007 ms, shown as
        // 09:05:03.007 in the log grid and as 32703.007 seconds in the statistics grid.
        m_clock.setMilliseconds(9 * 3'600'000 + 5 * 60'000 + 3'007);
        QTest::keyPress(focus, Qt::Key_A);
        QTest::keyRelease(focus, Qt::Key_A);
        QTest::keyPress(focus, Qt::Key_B);
        const kv::LogGrid *grid1 = m_windows->LogForm.Button1Grid();
        // A press and release of A, then a press of B: grid 1 has three rows, grid 2 two.
        QCOMPARE(grid1->rowCount(), 3);
        QCOMPARE(grid1->cellText(0, 1), "09:05:03.007");
        QCOMPARE(grid1->cellText(1, 1), "1");
        QCOMPARE(grid1->cellText(2, 2), "1");
        QCOMPARE(m_windows->LogForm.Button2Grid()->rowCount(), 2);
        QCOMPARE(m_windows->LogForm.Button2Grid()->cellText(1, 1), "1");
        QCOMPARE(m_windows->MainForm.StatsGrid()->item(0, 0)->text(), "32703.007");
        QVERIFY(!m_windows->MainForm.StatsGrid()->isVisible());
    }

    // Alt+T toggles the timeline window; keys reach the timeline's recorder and the journal even
    // while it is hidden.
    void altTTogglesTheTimelineAndEventsReachTheJournal()
    {
        start();
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus, Qt::Key_T, Qt::AltModifier);
        QVERIFY(m_windows->Timeline.isVisible());
        QTest::keyClick(focus, Qt::Key_T, Qt::AltModifier);
        QVERIFY(!m_windows->Timeline.isVisible());

        QTest::keyPress(focus, Qt::Key_A);
        QTest::keyRelease(focus, Qt::Key_A);
        // The press and release of A are both pending for input 1.
        QCOMPARE(m_windows->Timeline.recorder().pendingEvents(1), std::size_t(2));
        // The journal is written in the background, so the test waits up to five seconds for it
        // before reading the file.
        QVERIFY(m_windows->Journal.waitUntilWritten(std::chrono::seconds(5)));
        const QByteArray journal
            = readFile(QString::fromStdString(m_windows->Journal.currentFilePath()));
        QCOMPARE(journal.count("keyboard"), 2);
    }

    // A journal problem is shown in a label of the strip, hidden until then, without taking focus
    // from the Exit button.
    void journalTroubleIsShownQuietly()
    {
        start();
        TMainForm &main = m_windows->MainForm;
        QVERIFY(!journalLabel(*main.linkStatusStrip())->isVisible());
        main.showJournalStatus(QStringLiteral("Journal not written"));
        QVERIFY(journalLabel(*main.linkStatusStrip())->isVisible());
        QCOMPARE(journalLabel(*main.linkStatusStrip())->text(),
                 QStringLiteral("Journal not written"));
        QCOMPARE(QApplication::focusWidget(), main.ButtonExit());
    }

    // Signals from the active controller binding update the strip, and library messages and
    // chatter also go into the journal.
    void controllerLinkReachesTheStripAndTheJournal()
    {
        start();
        TMainForm &main = m_windows->MainForm;
        LinkStatusStrip &strip = *main.linkStatusStrip();
        // The binding is the one the windows created; the test emits its signals directly to play
        // the controller.
        ControllerBinding *binding = ControllerBinding::active();
        QVERIFY(binding);

        LinkStatus status;
        status.source = LinkStatus::Source::Serial;
        status.place = "/dev/ttyUSB0";
        // With the device away and both inputs not known, the lamp shows its state as unknown.
        status.state = LinkStatus::State::Away;
        status.inputKnown = { false, false };
        emit binding->linkStatusChanged(status);
        QCOMPARE(sourceLabel(strip)->text(), QStringLiteral("Source: serial /dev/ttyUSB0"));
        QCOMPARE(stateLabel(strip)->text(),
                 QStringLiteral("State: device away: waiting for it to come back"));
        QCOMPARE(strip.lamp(1)->state(), InputLamp::State::Unknown);
        // A message of level 3 is shown with the prefix "error:".
        emit binding->libraryMessage(3, QStringLiteral("cannot open /dev/ttyUSB0, retrying"));
        QCOMPARE(messageLabel(strip)->text(),
                 QStringLiteral("Last message: error: cannot open /dev/ttyUSB0, retrying"));

        status.state = LinkStatus::State::Open;
        status.inputKnown = { true, true };
        emit binding->linkStatusChanged(status);
        // Once the link is open, the starting states set the lamps: input 1 released, input 2
        // pressed.
        emit binding->startingStatesApplied(false, true);
        QCOMPARE(strip.lamp(1)->state(), InputLamp::State::Released);
        QCOMPARE(strip.lamp(2)->state(), InputLamp::State::Pressed);

        // A bouncing pad: 21 changes of input 1 within a second.
        for (int i = 0; i < 21; ++i)
            DeviceEventCallback(0, 0, i % 2 == 0 ? 1 : 0, kv::test::readingAt(36'000'000 + i * 40));
        QVERIFY(!chatterLabel(strip)->isHidden());

        QVERIFY(m_windows->Journal.waitUntilWritten(std::chrono::seconds(5)));
        const QByteArray journal
            = readFile(QString::fromStdString(m_windows->Journal.currentFilePath()));
        QVERIFY2(journal.contains(",controller,,,,,,,,,,,,,,,,\"error: cannot open "
                                  "/dev/ttyUSB0, retrying\"\n"),
                 journal.constData());
        QVERIFY2(journal.contains(",chatter,1,,36000.800,,controller,,,,,,,,,,,21 changes within "
                                  "1 s: check the contact or cable\n"),
                 journal.constData());
        // Chatter is reported once, not again for each change over the threshold.
        QCOMPARE(journal.count(",chatter,"), 1);
    }

    // The simulator client that held input 2 left: the journal says its state is unknown,
    // and records no release for it.
    void aHeldInputLostWithTheLinkIsJournaledAsUnknown()
    {
        start();
        TMainForm &main = m_windows->MainForm;
        ControllerBinding *binding = ControllerBinding::active();
        QVERIFY(binding);
        LinkStatus status;
        status.place = "/run/user/1000/kv330.sock";
        // The link listens with one client connected, the state before the client that held input
        // 2 leaves.
        status.setState(LinkStatus::State::Listening, {});
        status.clients = 1;
        emit binding->linkStatusChanged(status);
        DeviceEventCallback(1, 0, 0, kv::test::readingAt(36'000'000)); // input 2 held
        QCOMPARE(main.linkStatusStrip()->lamp(2)->state(), InputLamp::State::Pressed);

        status.clients = 0;
        // Input 2 is marked lost with the reason, which the journal warning then quotes after the
        // link state.
        status.loseInputs({ false, true }, "the client that held input 2 left");
        emit binding->linkStatusChanged(status);
        QCOMPARE(main.linkStatusStrip()->lamp(2)->state(), InputLamp::State::Unknown);

        QVERIFY(m_windows->Journal.waitUntilWritten(std::chrono::seconds(5)));
        const QByteArray journal
            = readFile(QString::fromStdString(m_windows->Journal.currentFilePath()));
        QVERIFY2(journal.contains(",controller,,,,,,,,,,,,,,,,\"warning: input 2 was held and its "
                                  "state is now unknown (listening, no client connected (the "
                                  "client that held input 2 left)); no release is recorded\"\n"),
                 journal.constData());
        // The press of input 2 is in the journal once and its release never.
        QCOMPARE(journal.count(",event,2,Down,"), 1);
        QCOMPARE(journal.count(",event,2,Up,"), 0);
    }

    // A pump run inside another pump must not handle messages, so a message handler is never
    // re-entered more than one level deep.
    void messagePumpsNestOneLevelAtMost()
    {
        start();
        TMainForm &main = m_windows->MainForm;
        // The timer is stopped so demo steps run only when the test calls them.
        main.ShowVizid()->stop();
        // A message handled during a demo step's pump that pumps again itself (as a
        // differential shown then does) must not run further messages inside it.
        int depth = 0;
        int maxDepth = 0;
        int handled = 0;
        // Each message counts itself and its nesting depth; one with more to do posts the next and
        // pumps again.
        std::function<void(int)> message = [&](int more) {
            ++handled;
            maxDepth = std::max(maxDepth, ++depth);
            if (more > 0) {
                QMetaObject::invokeMethod(
                    &main, [&message, more] { message(more - 1); }, Qt::QueuedConnection);
                main.processPendingMessages();
            }
            --depth;
        };
        QMetaObject::invokeMethod(
            &main, [&message] { message(1); }, Qt::QueuedConnection);
        // The demo step pumps and runs message(1) at depth 1; that posts message(0) and pumps, but
        // the inner pump runs nothing, so message(0) waits.
        main.ShowVizidVizid();
        // The first message ran in the demo step's pump; the one it posted waits for the
        // loop instead of running inside it.
        QCOMPARE(handled, 1);
        QCOMPARE(maxDepth, 1);
        // The event loop later runs message(0) at depth 1 on its own, so the depth never reaches
        // 2.
        QTRY_COMPARE(handled, 2);
        QCOMPARE(maxDepth, 1);
    }
    // Six manual steps go through three texts twice, alternating the monitor between 1 and 2; the
    // seventh call ends the demo and shows the replay button.
    void demoStepsThroughItsSixStepsAndEnds()
    {
        start();
        TMainForm &main = m_windows->MainForm;
        main.ShowVizid()->stop();
        struct Step
        {
            const char *text;
            bool textShown;
            bool lines[4];
            int monitor;
        };
        const Step steps[] = {
            { "Relay Takeovers (button or block)", true, { false, true, true, true }, 1 },
            { "Start Reaction Time", true, { true, true, false, false }, 2 },
            { "Backstroke Start Reaction Time", true, { true, false, true, false }, 1 },
            { "Relay Takeovers (button or block)", true, { false, true, true, true }, 2 },
            { "Start Reaction Time", true, { true, true, false, false }, 1 },
            { "Backstroke Start Reaction Time", true, { true, false, true, false }, 2 },
        };
        QVERIFY(!main.VizidText()->isVisible());
        // Each call advances the tag by one, from 1 up to 6.
        for (int tag = 0; tag < 6; ++tag) {
            main.ShowVizidVizid();
            const Step &step = steps[tag];
            QCOMPARE(main.vizidTag(), tag + 1);
            QCOMPARE(main.VizidText()->text(), QString::fromLatin1(step.text));
            QCOMPARE(main.VizidText()->isVisible(), step.textShown);
            for (int line = 0; line < 4; ++line)
                QCOMPARE(main.line(line + 1)->isVisible(), step.lines[line]);
            QCOMPARE(main.MonitorPreview()->ListIndex(), step.monitor);
            QVERIFY(!main.ReplayButton()->isVisible());
        }
        // Even with the timer restarted, the call after step 6 stops it and ends the demo.
        main.ShowVizid()->start();
        main.ShowVizidVizid();
        QCOMPARE(main.vizidTag(), 6);
        QVERIFY(!main.ShowVizid()->isActive());
        QVERIFY(!main.VizidText()->isVisible());
        for (int line = 1; line <= 4; ++line)
            QVERIFY(!main.line(line)->isVisible());
        // The end of the demo hides its text and all four lines and sets the monitor back to 0.
        QCOMPARE(main.MonitorPreview()->ListIndex(), 0);
        QVERIFY(main.ReplayButton()->isVisible());

        // The replay button lies over the push button picture, and above it.
        const QPoint replayCentre = main.ReplayButton()->geometry().center();
        // childAt at the button's centre finds the button itself, so it is stacked above the
        // picture beneath.
        QCOMPARE(main.ReplayButton()->parentWidget()->childAt(replayCentre), main.ReplayButton());
        QTest::mouseClick(main.ReplayButton(), Qt::LeftButton);
        // The replay click sets the tag back to 0 and restarts the timer; the next step shows the
        // first text again.
        QCOMPARE(main.vizidTag(), 0);
        QVERIFY(main.ShowVizid()->isActive());
        main.ShowVizidVizid();
        QVERIFY(main.VizidText()->isVisible());
        QCOMPARE(main.VizidText()->text(), QStringLiteral("Relay Takeovers (button or block)"));
        QVERIFY(main.ReplayButton()->isVisible());
    }

    // Left to its timer, the demo reaches its end without calls from the test.
    void demoRunsOnItsTimer()
    {
        start();
        TMainForm &main = m_windows->MainForm;
        // A 5 ms interval lets all seven steps finish within QTRY_VERIFY's default five-second
        // wait.
        main.ShowVizid()->setInterval(5);
        QTRY_VERIFY(main.ReplayButton()->isVisible());
        QCOMPARE(main.vizidTag(), 6);
        QVERIFY(!main.ShowVizid()->isActive());
    }

    // The Display button shows the readout window, kept above other windows.
    void displayButtonShowsTheReadout()
    {
        start();
        QTest::mouseClick(m_windows->MainForm.ButtonDisplay(), Qt::LeftButton);
        QVERIFY(m_windows->DisplayForm.isVisible());
        QVERIFY(m_windows->DisplayForm.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    void theFirstFrameBringsTheIconToEveryWindow()
    {
        // The application icon is cleared first, so each icon found afterwards is one the first
        // frame set.
        QApplication::setWindowIcon(QIcon());
        std::unique_ptr<QSignalSpy> painted;
        // The spy is made before show(), or the first frame could be painted before it existed.
        start([&painted](TMainForm &main) {
            painted = std::make_unique<QSignalSpy>(&main, &TMainForm::firstFramePainted);
        });
        QTRY_COMPARE(painted->count(), 1);
        const QList<QSize> sizes = applicationIcon().availableSizes();
        QVERIFY(!sizes.isEmpty());
        // All five windows have the application icon, in every size it offers.
        for (const QWidget *window : std::initializer_list<const QWidget *> {
                 &m_windows->MainForm, &m_windows->LogForm, &m_windows->DisplayForm,
                 &m_windows->Timeline, &m_windows->History })
            QCOMPARE(window->windowIcon().availableSizes(), sizes);
        // Once per run: a later paint says nothing.
        m_windows->MainForm.PanelMain()->repaint();
        QCoreApplication::processEvents();
        QCOMPARE(painted->count(), 1);
    }

    // Hidden controls still sit in the focus chain and the stacking order where they belong.
    void hiddenControlsKeepTheirPlaceInTheTabOrderAndStacking()
    {
        start();
        TMainForm &main = m_windows->MainForm;
        // Waits until a table widget child exists, so the chain below is taken with all controls
        // in place.
        QTRY_VERIFY(main.findChild<QTableWidget *>() != nullptr);
        // The focus chain from the Log button, one round, by accessible name or caption.
        QStringList chain;
        QWidget *widget = main.ButtonLog();
        // One round of the focus chain back to the Log button, keeping only widgets that take
        // focus by Tab.
        do {
            if (widget->focusPolicy() & Qt::TabFocus) {
                const auto *button = qobject_cast<QAbstractButton *>(widget);
                chain << (button ? button->text() : widget->accessibleName());
            }
            widget = widget->nextInFocusChain();
        } while (widget != main.ButtonLog());
        // Hidden controls keep their place in the chain, which is why "Log" and "Statistics" each
        // appear twice.
        QCOMPARE(chain,
                 QStringList({ "Log", "Statistics", "Exit", "Display", "Configure", "Statistics",
                               "Log", "Replay\nDemo" }));
        // Above the pictures, lines and labels of the panel, in this order.
        const QObjectList &children = main.PanelMain()->children();
        const auto place = [&children](const QObject *child) { return children.indexOf(child); };
        // The statistics grid and the log are the last two children of the panel, so they are
        // stacked above all else in it.
        QCOMPARE(place(main.StatsGrid()), children.size() - 2);
        QCOMPARE(place(main.Log()), children.size() - 1);
        QVERIFY(place(main.ButtonExit()) > place(main.findChild<TWSLImage *>()));
        QVERIFY(!main.StatsGrid()->isVisible());
        QVERIFY(!main.Log()->isVisible());
        QCOMPARE(main.StatsGrid()->geometry(), QRect(168, 312, 105, 137));
        QCOMPARE(main.Log()->geometry(), QRect(800, 232, 401, 225));
        QCOMPARE(main.StatsGrid()->rowCount(), 5);
    }

    // The time of a start is painted on the readout before any other message waiting in the queue
    // is handled.
    void theReadoutIsPaintedBeforeTheTurnsOtherMessages()
    {
        start();
        TMainForm &main = m_windows->MainForm;
        // Starting block on input 1, start system on input 2: key B starts, A's release ends.
        main.core().setInputType(1, 1);
        main.core().setInputType(2, 2);
        // This lambda hides the member start() inside this test.
        const auto start = [&](int milliseconds, int reaction) {
            m_clock.setMilliseconds(milliseconds);
            QTest::keyPress(main.focusWidget(), Qt::Key_B);
            QTest::keyRelease(main.focusWidget(), Qt::Key_B);
            m_clock.setMilliseconds(milliseconds + reaction);
            QTest::keyRelease(main.focusWidget(), Qt::Key_A);
        };
        // A reaction of 180 ms is shown as "0.18".
        start(100'000, 180);
        QVERIFY(QTest::qWaitForWindowExposed(&m_windows->DisplayForm));
        QCOMPARE(m_windows->DisplayForm.TimeMain()->caption(), "0.18");

        // Counts the paints of the readout's main digits from here on.
        auto *digitsPainted = new kv::test::PaintCounter(m_windows->DisplayForm.TimeMain());
        int paintsBeforeTheOtherMessage = -1;
        // Queued before the second start, this message runs after it and records how often the
        // digits have been painted by then.
        QMetaObject::invokeMethod(
            &main, [&] { paintsBeforeTheOtherMessage = digitsPainted->count; },
            Qt::QueuedConnection);
        start(110'000, 250);
        QCOMPARE(m_windows->DisplayForm.TimeMain()->caption(), "0.25");
        // Exactly one paint, the one showing "0.25", came before the message already waiting in
        // the queue.
        QCOMPARE(paintsBeforeTheOtherMessage, 1);
    }

private:
    // Creates the windows with the test clock and a journal folder inside the scratch directory,
    // shows the main window and waits until it has keyboard focus.
    void start(const std::function<void(TMainForm &)> &beforeShowing = {})
    {
        m_windows = std::make_unique<ProgramWindows>(m_clock, m_scratch->filePath("journal"));
        // The callback runs before show(), so hooks and spies it installs see the first read of
        // the settings file and the first paint.
        if (beforeShowing)
            beforeShowing(m_windows->MainForm);
        m_windows->MainForm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_windows->MainForm));
        m_windows->MainForm.activateWindow();
        // Tests send keys to the focus widget, so they wait until one exists.
        QTRY_VERIFY(QApplication::focusWidget() != nullptr);
    }

    // The error boxes the main window shows from now on, as "title|text".
    const QStringList &collectErrorBoxes(TMainForm &main)
    {
        // Each call starts a fresh list, so only boxes shown after it are counted.
        m_errorBoxes.clear();
        // The window's boxes go to this function, which records them as "title|text" and shows
        // nothing.
        main.setErrorBox([this](const QString &title, const QString &text) {
            m_errorBoxes << title + '|' + text;
        });
        // The list is a member, so the reference stays valid to the end of the test and sees every
        // later box.
        return m_errorBoxes;
    }

    // Passed to every ProgramWindows; tests set its milliseconds to fix the times keys are logged
    // with.
    kv::test::SettableClock m_clock;
    QStringList m_errorBoxes;
    // Made anew by init() for each test.
    std::unique_ptr<kv::test::ScratchWorkingDirectory> m_scratch;
    // Made by start(); cleanup() resets it before the scratch directory.
    std::unique_ptr<ProgramWindows> m_windows;
};

// Creates the application and runs each private slot as a test, with init() before and cleanup()
// after each one.
QTEST_MAIN(MainFormTest)
#include "mainform_test.moc"
