// The controller link with an input device as the source (a FIFO of recorded events), from
// the library's thread to the timing core and the window thread's signals: the device alone
// drives the inputs, goes away with its inputs unknown and no edge made up, and comes back
// with its states as a starting point.
#include "base/uniquefd.h"
#include "device/controllerbinding.h"
#include "tests/common/inputevents.h"
#include "tests/common/qtcorerig.h"
#include "tests/common/scratchdirectory.h"
#include "tools/simulator/reportclient.h"

#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

using kv::LinkStatus;
using kv::test::QtCoreRig;
using State = kv::LinkStatus::State;

class DeviceLinkTest final : public QObject
{
    Q_OBJECT

private:
    const kv::test::ScratchDirectory m_dir = kv::test::ScratchDirectory::forSockets();
    std::string m_fifo;
    std::string m_socket;

    kv::UniqueFd plugIn(const std::vector<input_event> &records)
    {
        return kv::test::plugInDevice(m_fifo, records);
    }

private slots:
    void initTestCase()
    {
        m_fifo = m_dir.file("button-box");
        m_socket = m_dir.file("kv330.sock");
        QCOMPARE(mkfifo(m_fifo.c_str(), 0600), 0);
        const std::string config = m_dir.file("kv330.conf");
        std::ofstream(config) << "source = input\ninput.device = " << m_fifo
                              << "\ninput.key1 = KEY_F1\ninput.key2 = KEY_F2\n";
        qputenv("KV330_CONFIG", QByteArray::fromStdString(config));
        qputenv("KV330_SOCKET", QByteArray::fromStdString(m_socket));
    }

    void deviceGoesAwayAndComesBackWithoutAnInventedEdge()
    {
        QtCoreRig rig;
        rig.setTypes(kv::InputKind::Touchpad, kv::InputKind::StartingBlock);
        kv::ControllerBinding binding(rig.core, rig.clock);
        std::vector<LinkStatus> statuses;
        std::vector<std::pair<bool, bool>> starts;
        QStringList messages;
        QObject::connect(&binding, &kv::ControllerBinding::linkStatusChanged, &binding,
                         [&](const LinkStatus &status) { statuses.push_back(status); });
        QObject::connect(&binding, &kv::ControllerBinding::startingStatesApplied, &binding,
                         [&](bool input1, bool input2) { starts.emplace_back(input1, input2); });
        QObject::connect(&binding, &kv::ControllerBinding::libraryMessage, &binding,
                         [&](int, const QString &message) { messages << message; });
        const auto latest
            = [&statuses] { return statuses.empty() ? LinkStatus {} : statuses.back(); };
        binding.prepareLibrary();

        QTRY_COMPARE(latest().state, State::Open);
        QCOMPARE(latest().source, LinkStatus::Source::InputDevice);
        QCOMPARE(latest().place, m_fifo);
        QCOMPARE(latest().inputKnown, (std::array<bool, 2> { true, true }));
        QTRY_COMPARE(starts.size(), std::size_t(1));
        QCOMPARE(starts[0], std::make_pair(false, false));
        QTRY_VERIFY(messages.join('\n').contains(
            QStringLiteral("inputs from input device %1").arg(QString::fromStdString(m_fifo))));
        QVERIFY2(rig.observer.events.empty(), "the opening is no edge");
        // One source at a time: no socket beside the device.
        kv::ReportClient client;
        QVERIFY(client.connectTo(m_socket).has_value());

        // The block pressed, and the box unplugged while it is held.
        QVERIFY(plugIn({ kv::test::keyEvent(KEY_F2, 1) }).isValid());
        QTRY_COMPARE(latest().state, State::Away);
        QCOMPARE(latest().inputKnown, (std::array<bool, 2> { false, false }));
        QCOMPARE(rig.observer.edges(), std::string("D2"));
        QVERIFY(messages.join('\n').contains(QStringLiteral("went away")));

        // Plugged in again, the block no longer held: nothing recorded for the gap, and
        // the next press is a Down of its own.
        const kv::UniqueFd writer = plugIn({ kv::test::keyEvent(KEY_F2, 1) });
        QVERIFY(writer.isValid());
        QTRY_COMPARE(latest().state, State::Open);
        QTRY_COMPARE(starts.size(), std::size_t(2));
        QCOMPARE(starts[1], std::make_pair(false, false));
        QTRY_COMPARE(rig.observer.edges(), std::string("D2 D2"));
        QVERIFY(messages.join('\n').contains(QStringLiteral("is back")));
        QTest::qWait(50);
        QCOMPARE(rig.observer.edges(), std::string("D2 D2"));
        QVERIFY(rig.observer.differentials.empty());
    }
};

QTEST_GUILESS_MAIN(DeviceLinkTest)
#include "devicelink_test.moc"
