// The Meet window over the sample meet: heats stepped through, every lane's readings of the
// heat from the journal, the lane's new measurements labelled from the start list, a broken
// start list refused without losing the one in use, and the sheet and results written.
#include "meet/startlistfile.h"
#include "storage/journalcolumns.h"
#include "storage/measurementlabels.h"
#include "storage/sessionjournal.h"
#include "tests/common/filebytes.h"
#include "tests/common/scratchdirectory.h"
#include "tests/common/widgetnamed.h"
#include "ui/history/historywindow.h"
#include "ui/meet/meetwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTableWidget>
#include <QtTest>

#include <memory>

using namespace kv;
using kv::test::widgetNamed;

namespace {

// A labelled takeover or start of the sample's event 2, heat 1, as the journal holds it.
std::string measurement(const char *time, const char *pair, const char *d, const char *verdict,
                        const char *lane, const char *leg)
{
    // The wall time is the sample's date in ISO local form with its offset, and the same string is
    // used again for the label line below.
    const std::string wall = std::string("2027-03-13T") + time + ".000+01:00";
    // The start edge is 36000 s plus the minutes field times 60; for "10:01:00", substr(3, 2) is
    // "01", which gives 36060. Only the minutes are read, so the seconds do not count and the hour
    // is assumed to be 10.
    const double from = 36000 + std::stoi(std::string(time).substr(3, 2)) * 60;
    // The up edge is the start plus d, for example 36060.25 for "0.250"; std::to_string writes
    // both times with six decimals.
    const double to = from + std::stod(d);
    std::string text = wall + ",differential,,,,,," + pair + "," + d + ",shown," + verdict
        + ",0.00,UpTime[2]," + std::to_string(to) + ",DownBurstStart[1]," + std::to_string(from)
        + ",\n";
    MeasurementLabels labels;
    labels[LabelField::Event] = "2";
    labels[LabelField::Heat] = "1";
    labels[LabelField::Lane] = lane;
    labels[LabelField::Leg] = leg;
    // The label line's note ties the labels to the measurement through a key built from the same
    // wall time and edge times as the measurement line, so the two match.
    JournalLine label;
    label[JournalColumn::WallTime] = wall;
    label[JournalColumn::Record] = "label";
    label[JournalColumn::Note]
        = labelRecordText(measurementKeyOf(*parseIsoLocal(wall), to, from), labels);
    return text + label.joined();
}

// The history row passed to labelsFor: the two input types, marked as shown.
HistoryRow rowOf(InputType type1, InputType type2)
{
    HistoryRow row;
    row.input1Type = type1;
    row.input2Type = type2;
    row.shown = true;
    return row;
}

} // namespace

class MeetWindowTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<kv::test::ScratchDirectory> m_scratch;
    std::unique_ptr<HistoryWindow> m_history;
    std::unique_ptr<MeetWindow> m_meet;
    // The texts passed to the error box, so a test sees what would be shown without a dialog
    // appearing.
    QStringList m_errors;

    // The lane table is looked up by its name; a cell with no item reads as an empty string.
    QString cell(int row, int column) const
    {
        const auto *table = widgetNamed<QTableWidget>(*m_meet, QStringLiteral("Lanes of the heat"));
        const QTableWidgetItem *item = table->item(row, column);
        return item ? item->text() : QString();
    }

private slots:
    // The journal holds two event 2, heat 1 measurements: lane 4, leg 2 at +0.250 (Acceptable),
    // and lane 3, leg 3 at -0.060 (Early). The error box is replaced before the start list is
    // opened, so any error goes to m_errors; an empty return means the start list opened.
    void init()
    {
        m_scratch = std::make_unique<kv::test::ScratchDirectory>();
        kv::test::writeFile(
            m_scratch->path() / "journal-2027-03-13.csv",
            journalHeaderRow() + "\n"
                + measurement("10:01:00", "Touchpad,Starting Block", "0.250", "Acceptable", "4",
                              "2")
                + measurement("10:02:00", "Touchpad,Starting Block", "-0.060", "Early", "3", "3"));
        m_history = std::make_unique<HistoryWindow>(
            QString::fromStdString(m_scratch->path().string()),
            [](const MeasurementKey &, const MeasurementLabels &) {});
        m_meet = std::make_unique<MeetWindow>(*m_history);
        m_meet->show(); // a hidden window leaves its lanes' readings until it shows
        m_errors.clear();
        m_meet->setErrorBox(
            [this](const QString &, const QString &text) { m_errors.push_back(text); });
        QVERIFY(m_meet->openStartList(QStringLiteral(KV_SAMPLE_START_LIST)).isEmpty());
        m_meet->setLane(4);
    }

    void cleanup()
    {
        m_meet.reset();
        m_history.reset();
        m_scratch.reset();
    }

    // The sample has seven heats. A step back from the first heat stays on it, and two steps
    // forward reach index 2. The history loads asynchronously, so the table is polled. Row 0 is
    // lane 3, row 1 lane 4 and row 2 lane 5; column 3 is the start and columns 4 to 6 are the
    // takeovers, so lane 4's leg 2 reading is in column 4.
    void heatsStepAndEveryLanesReadingsShow()
    {
        const auto *heats = widgetNamed<QComboBox>(*m_meet, QStringLiteral("Heat"));
        QCOMPARE(heats->count(), 7);
        QCOMPARE(m_meet->heatText(), QStringLiteral("Event 1, heat 1"));
        m_meet->stepHeat(-1);
        QCOMPARE(m_meet->heatText(), QStringLiteral("Event 1, heat 1"));
        m_meet->stepHeat(1);
        m_meet->stepHeat(1);
        QCOMPARE(m_meet->heatText(), QStringLiteral("Event 2, heat 1"));
        QCOMPARE(heats->currentIndex(), 2);
        m_history->startLoading();
        QTRY_VERIFY(m_history->isLoaded());
        // Lanes 3, 4 and 5: the team, its swimmers, the start and three takeovers.
        QTRY_COMPARE(cell(1, 4), QStringLiteral("+0.25 s Acceptable"));
        QCOMPARE(cell(0, 0), QStringLiteral("3"));
        QCOMPARE(cell(0, 5), QStringLiteral("-0.06 s Early"));
        QCOMPARE(cell(1, 1), QStringLiteral("LVA 1, Lakeview Aquatics"));
        QVERIFY(cell(1, 2).startsWith(QStringLiteral("1. Anna Iversen   2. Ben Jansen")));
        QCOMPARE(cell(1, 3), QStringLiteral("No reading"));
        QCOMPARE(cell(2, 4), QStringLiteral("No reading"));
    }

    // Each takeover labelled for lane 4 names the next leg's swimmer, legs 2 to 4. After the third
    // one the window moves on to heat 2 by itself. With that option switched off, three more
    // takeovers fill heat 2's legs, and a fourth has no leg left: it is labelled "extra", still in
    // heat 2, and the heat does not move.
    void theLanesMeasurementsAreLabelledFromTheStartList()
    {
        m_meet->stepHeat(1);
        m_meet->stepHeat(1);
        using namespace InputKind;
        const HistoryRow takeover = rowOf(Touchpad, StartingBlock);
        QStringList athletes;
        for (int i = 0; i < 3; ++i)
            athletes.push_back(
                QString::fromStdString((*m_meet->labelsFor(takeover))[LabelField::Athlete]));
        QCOMPARE(athletes, QStringList({ "Ben Jansen", "Clara Keller", "David Lund" }));
        // The heat had its three takeovers: the next one is on.
        QCOMPARE(m_meet->heatText(), QStringLiteral("Event 2, heat 2"));
        widgetNamed<QCheckBox>(*m_meet, QStringLiteral("Next heat by itself"))->setChecked(false);
        for (int i = 0; i < 3; ++i)
            m_meet->labelsFor(takeover);
        const MeasurementLabels extra = *m_meet->labelsFor(takeover);
        QCOMPARE(extra[LabelField::Note], std::string("extra"));
        QCOMPARE(extra[LabelField::Heat], std::string("2"));
        QCOMPARE(m_meet->heatText(), QStringLiteral("Event 2, heat 2"));
    }

    void aBrokenStartListKeepsTheOneInUse()
    {
        m_meet->stepHeat(1);
        const QString broken = QString::fromStdString((m_scratch->path() / "broken.lef").string());
        kv::test::writeFile(broken.toStdString(), "<LENEX version=\"3.0\">\n<MEETS>\n<MEET>\n");
        const QString error = m_meet->openStartList(broken);
        QVERIFY2(error.startsWith(broken + QStringLiteral(": line 4: ")), qPrintable(error));
        QCOMPARE(m_errors, QStringList({ error }));
        QCOMPARE(m_meet->heatText(), QStringLiteral("Event 1, heat 2"));
    }

    // After the history loads, both exports return an empty error. The sheet starts with the PDF
    // signature, and the results file is read back as LENEX with two results, matching the two
    // labelled measurements in the journal.
    void theHeatsSheetAndTheMeetsResultsAreWritten()
    {
        m_meet->stepHeat(1);
        m_meet->stepHeat(1);
        m_history->startLoading();
        QTRY_VERIFY(m_history->isLoaded());
        const std::filesystem::path sheet = m_scratch->path() / "sheet.pdf";
        QCOMPARE(m_meet->exportTakeoverSheet(QString::fromStdString(sheet.string())), QString());
        QVERIFY(kv::test::readFile(sheet).starts_with("%PDF"));
        const std::filesystem::path results = m_scratch->path() / "results.lxf";
        QCOMPARE(m_meet->exportLenexResults(QString::fromStdString(results.string())), QString());
        const LenexRead read = loadStartList(QString::fromStdString(results.string()));
        QVERIFY2(read.startList, qPrintable(read.error));
        QCOMPARE(read.startList->results.size(), std::size_t { 2 });
    }
};

QTEST_MAIN(MeetWindowTest)
#include "meetwindow_test.moc"
