// Real key events on the X display the test runs on, and an event loop that handles them as
// the program's does.
#pragma once

#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QtTest>

namespace kv::test {

// Runs the application's own event loop for a while, which handles each event as it comes.
// (QTest::qWait handles them in batches, and a batch holds the press that reveals an
// auto-repeat.)
inline void runEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Sends key or pointer events through the X test extension, as a keyboard would.
inline void xdotool(const QStringList &arguments)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
}

} // namespace kv::test
