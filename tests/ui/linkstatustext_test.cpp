// The words of the link status strip: source, state, lamp captions, library messages and
// chatter warnings.
#include "tests/common/settableclock.h"
#include "ui/measuring/linkstatustext.h"

#include <QtTest>

using namespace kv;

// LinkStatus is used in a data column, which needs it registered with Qt's metatype system.
Q_DECLARE_METATYPE(kv::LinkStatus)

namespace {

// Builds a status with 0 clients and no detail unless they are given; every other field keeps
// LinkStatus's own default.
LinkStatus status(LinkStatus::Source source, std::string place, LinkStatus::State state,
                  int clients = 0, std::string detail = {})
{
    LinkStatus result;
    result.source = source;
    result.place = std::move(place);
    result.state = state;
    result.clients = clients;
    result.detail = std::move(detail);
    return result;
}

using Source = LinkStatus::Source;
using State = LinkStatus::State;

} // namespace

class LinkStatusTextTest : public QObject
{
    Q_OBJECT

private slots:
    void sourceAndState_data()
    {
        // Each row gives a link and the source and state texts expected for it.
        QTest::addColumn<LinkStatus>("link");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("state");
        const std::string socket = "/run/user/1000/kv330.sock";
        // A socket source is named "simulator socket" before its path.
        const QString socketText = QStringLiteral("simulator socket /run/user/1000/kv330.sock");
        QTest::newRow("starting") << status(Source::Socket, socket, State::Starting) << socketText
                                  << "starting";
        // Zero clients reads "no client", one reads singular and more read plural.
        QTest::newRow("listening without clients")
            << status(Source::Socket, socket, State::Listening, 0) << socketText
            << "listening, no client connected";
        QTest::newRow("one client") << status(Source::Socket, socket, State::Listening, 1)
                                    << socketText << "listening, 1 client connected";
        QTest::newRow("two clients") << status(Source::Socket, socket, State::Listening, 2)
                                     << socketText << "listening, 2 clients connected";
        // The detail follows the count in parentheses.
        QTest::newRow("client turned away")
            << status(Source::Socket, socket, State::Listening, 64, "client refused: 64 connected")
            << socketText << "listening, 64 clients connected (client refused: 64 connected)";
        // For this state the detail is dropped from the state text.
        QTest::newRow("another copy") << status(Source::Socket, socket, State::TakenByAnotherCopy,
                                                0, "trying again every second")
                                      << socketText << "waiting: another copy has the controller";
        QTest::newRow("serial open")
            << status(Source::Serial, "/dev/ttyUSB0", State::Open) << "serial /dev/ttyUSB0"
            << "device open";
        QTest::newRow("serial away")
            << status(Source::Serial, "/dev/ttyUSB0", State::Away, 0, "No such file or directory")
            << "serial /dev/ttyUSB0"
            << "device away: waiting for it to come back (No such file or directory)";
        QTest::newRow("input device away")
            << status(Source::InputDevice, "/dev/input/event5", State::Away)
            << "input device /dev/input/event5"
            << "device away: waiting for it to come back";
        // An away socket reads "not served", with the detail and a note that it is tried again
        // every second, unlike an away device.
        QTest::newRow("socket not served")
            << status(Source::Socket, socket, State::Away, 0,
                      "the socket folder /tmp/kv330-1000 has mode 0711 but must be 0700")
            << socketText
            << "not served: the socket folder /tmp/kv330-1000 has mode 0711 but must be 0700 "
               "(tried again every second)";
        QTest::newRow("failed with reason")
            << status(Source::Socket, "/tmp/kv330-1000/kv330.sock", State::Failed, 0,
                      "the folder belongs to another user")
            << "simulator socket /tmp/kv330-1000/kv330.sock"
            << "failed: the folder belongs to another user";
        QTest::newRow("failed without reason")
            << status(Source::Serial, "/dev/ttyS0", State::Failed) << "serial /dev/ttyS0"
            << "failed";
        // NoStatus makes the source "unknown" even though the source field says socket.
        QTest::newRow("older library") << status(Source::Socket, "", State::NoStatus) << "unknown"
                                       << "no status from the controller library";
        // Markup in the place is kept as characters.
        QTest::newRow("markup stays text")
            << status(Source::Serial, "/dev/<b>x</b>", State::Open) << "serial /dev/<b>x</b>"
            << "device open";
    }
    void sourceAndState()
    {
        QFETCH(LinkStatus, link);
        QFETCH(QString, source);
        QFETCH(QString, state);
        QCOMPARE(linkSourceText(link), source);
        QCOMPARE(linkStateText(link), state);
    }

    void lampCaptions_data()
    {
        // Type numbers 0 to 3 have names; any other number, negatives included, is written as
        // "type N".
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("caption");
        QTest::newRow("touchpad") << 1 << 0 << "1 Touchpad";
        QTest::newRow("starting block") << 2 << 1 << "2 Starting Block";
        QTest::newRow("start system") << 1 << 2 << "1 Start System";
        QTest::newRow("push button") << 2 << 3 << "2 Push Button";
        QTest::newRow("stored number") << 1 << 7 << "1 type 7";
        QTest::newRow("negative number") << 2 << -2 << "2 type -2";
    }
    void lampCaptions()
    {
        QFETCH(int, input);
        QFETCH(int, type);
        QFETCH(QString, caption);
        QCOMPARE(inputLampText(input, type), caption);
    }

    void libraryMessages_data()
    {
        // Levels 0 to 3 are named; any other is written as "level N" before the text.
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("text");
        QTest::newRow("debug") << 0 << "debug: client 3 connected";
        QTest::newRow("info") << 1 << "info: client 3 connected";
        QTest::newRow("warning") << 2 << "warning: client 3 connected";
        QTest::newRow("error") << 3 << "error: client 3 connected";
        QTest::newRow("unknown level") << 9 << "level 9: client 3 connected";
    }
    void libraryMessages()
    {
        QFETCH(int, level);
        QFETCH(QString, text);
        QCOMPARE(libraryMessageText(level, QStringLiteral("client 3 connected")), text);
    }

    void chatterWarning()
    {
        // 9 h 4 min 5.25 s in milliseconds shows as 09:04:05 with the fraction dropped; { 1, 34 }
        // is input 1 with 34 changes, and that count is told as given.
        QCOMPARE(
            chatterWarningText({ 1, 34 }, kv::test::readingAt(9 * 3'600'000 + 4 * 60'000 + 5'250)),
            QStringLiteral("input 1 chatters: 34 changes in 1 s at 09:04:05 \u2014 check "
                           "the contact or cable"));
    }
};

// QTEST_MAIN creates the application and runs each slot in order.
QTEST_MAIN(LinkStatusTextTest)
#include "linkstatustext_test.moc"
