// The takeover sheet as the judges get it: read back from the PDF as text (meet, event, heat,
// date, each lane's swimmers in order with their readings and verdicts in words, the lanes
// without a reading, the signature lines), rendered to check that nothing on it is coloured,
// ten relay lanes on one A4 page (and a smaller page's lanes kept whole), the printer's page
// painted as the PDF is, and an older sheet kept when a new one cannot be written.
#include "meet/lenexreader.h"
#include "meet/startlistfile.h"
#include "tests/common/exporttargetrows.h"
#include "tests/common/scratchdirectory.h"
#include "ui/reports/takeoversheet.h"
#include "ui/reports/takeoversheettext.h"

#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <cstdlib>
#include <optional>
#include <vector>

using namespace kv;

namespace {

using enum Verdict;

// One line check: the sheet's single line holding `line` must also hold each text in `holds`, in
// that order.
struct LineCheck
{
    QString line; // the sheet's line holding this text ...
    QStringList holds; // ... holds these too, left to right
};

// Returns an empty string when the tool is not on the PATH; initTestCase skips on that.
QString toolPath(const QString &name) { return QStandardPaths::findExecutable(name); }

// The PDF's text as `pdftotext -layout` lays it out, pages split at form feeds.
QStringList pdfPages(const QString &pdf)
{
    // The "-" argument sends the text to standard output. A timeout after 30 s, or a non-zero
    // exit, returns no pages, so page-count checks fail instead of hanging. SkipEmptyParts drops
    // the empty piece after the last form feed.
    QProcess process;
    process.start(toolPath(QStringLiteral("pdftotext")),
                  { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput())
        .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
}

// The first page of the PDF as pixels, at `dpi`.
QImage pdfImage(const QString &pdf, const QString &stem, int dpi)
{
    // With -singlefile, only the first page is rendered, to stem.png. Converting to RGB32 gives
    // uniform pixels for the red, green and blue reads. Any failure returns a null image.
    QProcess process;
    process.start(toolPath(QStringLiteral("pdftoppm")),
                  { QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                    QStringLiteral("-singlefile"), pdf, stem });
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The one line of `text` that holds `needle`; empty when none or several do.
QString onlyLineWith(const QString &text, const QString &needle)
{
    // Null here means "nothing found yet". When a second line matches, the result is an empty
    // string, which fails any later holdsInOrder check that has parts.
    QString found;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.contains(needle))
            continue;
        if (!found.isNull())
            return {};
        found = line;
    }
    return found;
}

// Each search starts after the end of the previous match, so the parts must appear in order and
// must not overlap. An empty list holds trivially.
bool holdsInOrder(const QString &text, const QStringList &parts)
{
    qsizetype from = 0;
    for (const QString &part : parts) {
        const qsizetype at = text.indexOf(part, from);
        if (at < 0)
            return false;
        from = at + part.size();
    }
    return true;
}

// The part of a page from "Lane N" up to the next lane or the referee.
QString laneBlock(const QString &page, int lane)
{
    // The word boundaries keep "Lane 1" from matching inside "Lane 10".
    const QRegularExpression start(QStringLiteral("\\bLane %1\\b").arg(lane));
    const QRegularExpressionMatch found = start.match(page);
    if (!found.hasMatch())
        return {};
    // The search for the end starts after the lane's own title. Without a match the length is -1,
    // so the block runs to the end of the page.
    const QRegularExpression end(QStringLiteral("\\bLane \\d+\\b|Referee:"));
    const QRegularExpressionMatch next = end.match(page, found.capturedEnd());
    return page.mid(found.capturedStart(),
                    next.hasMatch() ? next.capturedStart() - found.capturedStart() : -1);
}

// Ten relays in one heat, lanes 1 to 10, with the longest names a meet might give.
QByteArray tenLaneRelayHeat()
{
    // Athlete ids run from 1 to 40 across the lanes: lane n has athletes 4(n-1)+1 to 4n, in leg
    // order, and each name ends in its id. Every entry is event 7, heat 71, lane n.
    QByteArray clubs;
    int athlete = 0;
    for (int lane = 1; lane <= 10; ++lane) {
        QByteArray athletes;
        QByteArray positions;
        for (int leg = 1; leg <= 4; ++leg) {
            ++athlete;
            athletes += QStringLiteral("<ATHLETE athleteid=\"%1\" firstname=\"Maximiliane\" "
                                       "lastname=\"Oberhollenzer-Wittgenstein%1\" gender=\"F\" "
                                       "birthdate=\"2010-01-01\"/>")
                            .arg(athlete)
                            .toUtf8();
            positions += QStringLiteral("<RELAYPOSITION number=\"%1\" athleteid=\"%2\"/>")
                             .arg(leg)
                             .arg(athlete)
                             .toUtf8();
        }
        clubs += QStringLiteral("<CLUB name=\"Schwimmgemeinschaft Wassersport %1 e.V.\" "
                                "code=\"C%1\"><ATHLETES>")
                     .arg(lane)
                     .toUtf8()
            + athletes
            + QStringLiteral("</ATHLETES><RELAYS><RELAY number=\"1\" name=\"Club %1 Relay A\">"
                             "<ENTRIES><ENTRY eventid=\"7\" heatid=\"71\" lane=\"%1\">"
                             "<RELAYPOSITIONS>")
                  .arg(lane)
                  .toUtf8()
            + positions + "</RELAYPOSITIONS></ENTRY></ENTRIES></RELAY></RELAYS></CLUB>";
    }
    // One meet, one session, one event with id 7, and the single heat 71, numbered 1.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><LENEX version=\"3.0\"><MEETS>"
           "<MEET name=\"Ten Lane Invitational\" city=\"Bay\"><SESSIONS>"
           "<SESSION number=\"1\" date=\"2027-05-01\"><EVENTS>"
           "<EVENT eventid=\"7\" number=\"7\"><SWIMSTYLE distance=\"200\" relaycount=\"4\" "
           "stroke=\"MEDLEY\"/><HEATS><HEAT heatid=\"71\" number=\"1\"/></HEATS></EVENT>"
           "</EVENTS></SESSION></SESSIONS><CLUBS>"
        + clubs + "</CLUBS></MEET></MEETS></LENEX>";
}

// Every lane read, the start and three takeovers, one of each lane early.
std::vector<MeasuredEntry> tenLaneReadings()
{
    // Per lane n: a start of 100 + n, leg 2 at 120, leg 3 at -50 - n marked Early, and leg 4 at
    // -10 marked Acceptable, so each lane has exactly one Early reading.
    std::vector<MeasuredEntry> measured;
    for (int lane = 1; lane <= 10; ++lane)
        measured.push_back({ 7,
                             71,
                             lane,
                             EntryReading { 100 + lane, Acceptable },
                             { { 2, { 120, Acceptable } },
                               { 3, { -50 - lane, Early } },
                               { 4, { -10, Acceptable } } } });
    return measured;
}

} // namespace

// These types appear as QTest data columns, so each must be declared as a metatype.
Q_DECLARE_METATYPE(LineCheck)
Q_DECLARE_METATYPE(std::vector<kv::MeasuredEntry>)
Q_DECLARE_METATYPE(kv::Verdict)
Q_DECLARE_METATYPE(kv::test::TargetKind)

class TakeoverSheetTest final : public QObject
{
    Q_OBJECT

private slots:
    // Without the poppler tools, none of the PDFs can be read back, so the whole test case is
    // skipped. Both start lists are loaded once: the sample from its file and the ten-lane heat
    // from memory.
    void initTestCase()
    {
        for (const char *tool : { "pdftotext", "pdftoppm" }) {
            if (toolPath(QString::fromLatin1(tool)).isEmpty())
                QSKIP("poppler-utils is not installed: tools/install-build-deps");
        }
        LenexRead sample = loadStartList(QStringLiteral(KV_SAMPLE_START_LIST));
        QVERIFY2(sample.startList, qPrintable(sample.error));
        m_sample = std::move(*sample.startList);
        LenexRead tenLanes = readLenex(tenLaneRelayHeat());
        QVERIFY2(tenLanes.startList, qPrintable(tenLanes.error));
        m_tenLanes = std::move(*tenLanes.startList);
    }

    void readingsAreWrittenAsTheReadoutShowsThem_data()
    {
        QTest::addColumn<int>("dMs");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<QString>("text");
        // dMs is in milliseconds, and the text is in hundredths of a second rounded half away from
        // zero: 145 gives +0.15, -45 gives -0.05, and -6 gives -0.01. Zero is written without a
        // sign.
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

    // Each heat's sheet as text: its header, its lanes in order, each lane's rows with the
    // swimmer, what was measured, d and the verdict in words, and the signature lines.
    void sheetHoldsTheHeatsLanesAndReadings_data()
    {
        QTest::addColumn<int>("heatId");
        QTest::addColumn<std::vector<MeasuredEntry>>("measured");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QList<int>>("lanes");
        QTest::addColumn<QList<LineCheck>>("lines");
        QTest::addColumn<int>("noReadings");

        // Lanes 3 and 4 read, lane 5 not; readings of another heat's lane 5 and of the
        // next heat are not this sheet's.
        const std::vector<MeasuredEntry> relays {
            { 102,
              1021,
              3,
              EntryReading { 140, Acceptable },
              { { 2, { 20, Acceptable } }, { 3, { -60, Early } }, { 4, { -39, Acceptable } } } },
            { 102,
              1021,
              4,
              EntryReading { 185, Acceptable },
              { { 2, { 300, Acceptable } }, { 3, { 0, Acceptable } }, { 4, { 95, Acceptable } } } },
            { 102, 1022, 5, EntryReading { 333, Acceptable }, { { 2, { -70, Early } } } },
            { 101, 1021, 5, EntryReading { 444, Acceptable }, {} },
        };
        // Four "No reading" entries: lane 5 has no start and none of its three takeovers. Only
        // lane 3's leg 3 is Early in heat 1021; heat 1022's Early is not counted.
        QTest::newRow("relay heat, one lane without a reading")
            << 1021 << relays
            << QStringList { QStringLiteral("Takeover sheet"), QStringLiteral("Date: 2027-03-13"),
                             QStringLiteral("Event 2: 4 x 100 m freestyle relay"),
                             QStringLiteral("Heat 1 of 3"),
                             QStringLiteral("Sample Spring Meet, Riverside") }
            << QList<int> { 3, 4, 5 }
            << QList<LineCheck> {
                   { QStringLiteral("RSC 1, Riverside Swim Club"), { QStringLiteral("Lane 3") } },
                   { QStringLiteral("Anna Adler"),
                     { QStringLiteral("Leg 1"), QStringLiteral("Start reaction"),
                       QStringLiteral("+0.14 s"), QStringLiteral("Acceptable") } },
                   { QStringLiteral("Ben Berg"),
                     { QStringLiteral("Leg 2"), QStringLiteral("Takeover"),
                       QStringLiteral("+0.02 s"), QStringLiteral("Acceptable") } },
                   { QStringLiteral("Clara Conrad"),
                     { QStringLiteral("Leg 3"), QStringLiteral("Takeover"),
                       QStringLiteral("-0.06 s"), QStringLiteral("Early") } },
                   { QStringLiteral("David Dorn"),
                     { QStringLiteral("Leg 4"), QStringLiteral("-0.03 s"),
                       QStringLiteral("Acceptable"), QStringLiteral("Judge, lane 3:") } },
                   { QStringLiteral("LVA 1, Lakeview Aquatics"), { QStringLiteral("Lane 4") } },
                   { QStringLiteral("Anna Iversen"),
                     { QStringLiteral("+0.19 s"), QStringLiteral("Acceptable") } },
                   { QStringLiteral("Clara Keller"),
                     { QStringLiteral("0.00 s"), QStringLiteral("Acceptable") } },
                   { QStringLiteral("David Lund"),
                     { QStringLiteral("+0.10 s"), QStringLiteral("Acceptable"),
                       QStringLiteral("Judge, lane 4:") } },
                   { QStringLiteral("HBD 1, Harbour Dolphins"), { QStringLiteral("Lane 5") } },
                   { QStringLiteral("Anna Quast"),
                     { QStringLiteral("Start reaction"), QStringLiteral("No reading") } },
                   { QStringLiteral("Ben Reimer"),
                     { QStringLiteral("Takeover"), QStringLiteral("No reading") } },
                   { QStringLiteral("David Thiel"),
                     { QStringLiteral("No reading"), QStringLiteral("Judge, lane 5:") } },
               }
            << 4;

        // A relay the meet named three swimmers of: the fourth leg says so.
        const std::vector<MeasuredEntry> medley {
            { 202, 2021, 5, EntryReading { 90, Acceptable }, { { 4, { -41, Early } } } },
        };
        // 4 * 2 + 2: lanes 3 and 4 have no readings at all, and lane 5 lacks legs 2 and 3.
        QTest::newRow("relay with a leg not named")
            << 2021 << medley
            << QStringList { QStringLiteral("Event 4: 4 x 50 m medley relay"),
                             QStringLiteral("Heat 1 of 1"), QStringLiteral("Date: 2027-03-14"),
                             QStringLiteral("Session 2") }
            << QList<int> { 3, 4, 5 }
            << QList<LineCheck> {
                   { QStringLiteral("Hugo Zander"),
                     { QStringLiteral("Leg 1"), QStringLiteral("+0.09 s"),
                       QStringLiteral("Acceptable") } },
                   { QStringLiteral("Not named"),
                     { QStringLiteral("Leg 4"), QStringLiteral("-0.04 s"),
                       QStringLiteral("Early"), QStringLiteral("Judge, lane 5:") } },
               }
            << 4 * 2 + 2;

        // An individual event: the athlete and the start reaction, one row a lane.
        const std::vector<MeasuredEntry> backstroke {
            { 201, 2011, 4, EntryReading { -20, Early }, {} },
        };
        // One row per lane; lanes 3 and 5 are unread, which gives two "No reading" entries.
        QTest::newRow("individual event")
            << 2011 << backstroke
            << QStringList { QStringLiteral("Event 3: 100 m backstroke"),
                             QStringLiteral("Heat 1 of 1") }
            << QList<int> { 3, 4, 5 }
            << QList<LineCheck> {
                   { QStringLiteral("Anna Adler, Riverside Swim Club"),
                     { QStringLiteral("Lane 3") } },
                   { QStringLiteral("Anna Iversen, Lakeview Aquatics"),
                     { QStringLiteral("Lane 4") } },
                   { QStringLiteral("-0.02 s"),
                     { QStringLiteral("Anna Iversen"), QStringLiteral("Start reaction"),
                       QStringLiteral("-0.02 s"), QStringLiteral("Early") } },
               }
            << 2;
    }
    void sheetHoldsTheHeatsLanesAndReadings()
    {
        QFETCH(int, heatId);
        QFETCH(std::vector<MeasuredEntry>, measured);
        QFETCH(QStringList, header);
        QFETCH(QList<int>, lanes);
        QFETCH(QList<LineCheck>, lines);
        QFETCH(int, noReadings);

        // The heat is found in the sample by its id, and the date comes from that heat's session.
        const std::optional<HeatPlace> heat = m_sample.heatPlace(heatId);
        QVERIFY(heat);
        const QString pdf = file("sheet.pdf");
        const QString date = m_sample.sessions[heat->session].date;
        QCOMPARE(exportTakeoverSheet(pdf, m_sample, *heat, measured, date), QString());
        const QStringList pages = pdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        const QString &page = pages.front();

        for (const QString &text : header)
            QVERIFY2(page.contains(text), qPrintable(text + QStringLiteral("\n") + page));
        QStringList laneTitles;
        for (const int lane : lanes)
            laneTitles << QStringLiteral("Lane %1").arg(lane);
        // The lane titles appear in order, and "Referee:" comes after the last of them.
        QVERIFY2(holdsInOrder(page, laneTitles), qPrintable(page));
        QVERIFY2(holdsInOrder(page, { laneTitles.back(), QStringLiteral("Referee:") }),
                 qPrintable(page));
        for (const LineCheck &check : lines) {
            // When the text is on no line or on several, the line is empty and the check fails.
            const QString line = onlyLineWith(page, check.line);
            QVERIFY2(
                holdsInOrder(line, check.holds),
                qPrintable(check.line + QStringLiteral(": ") + line + QStringLiteral("\n") + page));
        }
        QCOMPARE(page.count(QStringLiteral("No reading")), noReadings);
        // Only the early readings say so.
        int early = 0;
        for (const MeasuredEntry &entry : measured) {
            if (entry.heatId != heatId)
                continue;
            // Counted only for this sheet's heat: in the relay row, lane 3's leg 3 counts, while
            // heat 1022's lane 5 Early does not. This requires the word "Early" to appear nowhere
            // else on the page.
            early += entry.start && entry.start->verdict == Early ? 1 : 0;
            for (const auto &[position, reading] : entry.takeovers)
                early += reading.verdict == Early ? 1 : 0;
        }
        QCOMPARE(page.count(QStringLiteral("Early")), early);
    }

    // Grey at most: the sheet reads the same from a black and white printer or copier.
    void nothingOnTheSheetIsColoured()
    {
        // The page is rendered at 100 dpi. A pixel counts as coloured when red and green, or green
        // and blue, differ by more than 8, which leaves room for grey antialiasing; it counts as
        // dark when green is below 96.
        const std::optional<HeatPlace> heat = m_tenLanes.heatPlace(71);
        QVERIFY(heat);
        const QString pdf = file("colours.pdf");
        QCOMPARE(exportTakeoverSheet(pdf, m_tenLanes, *heat, tenLaneReadings(),
                                     QStringLiteral("2027-05-01")),
                 QString());
        const QImage image = pdfImage(pdf, file("colours"), 100);
        QVERIFY(!image.isNull());
        int coloured = 0;
        int dark = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                const int r = qRed(pixel);
                const int g = qGreen(pixel);
                const int b = qBlue(pixel);
                if (std::abs(r - g) > 8 || std::abs(g - b) > 8)
                    ++coloured;
                if (g < 96)
                    ++dark;
            }
        }
        QCOMPARE(coloured, 0);
        // Not a blank page that passes for want of anything on it.
        QVERIFY2(dark > 10000, qPrintable(QString::number(dark)));
    }

    // Ten relay lanes on one A4 page. A shorter page takes them over more pages, each lane
    // whole under the column heads, the referee last; a narrower one is scaled to its width.
    void lanesFitThePageAndStayWhole_data()
    {
        QTest::addColumn<QPageSize::PageSizeId>("paper");
        QTest::addColumn<QPageLayout::Orientation>("orientation");
        QTest::addColumn<int>("minimumPages");
        QTest::addColumn<int>("maximumPages");
        // Page-count bounds for each paper size, all with 15 mm margins.
        QTest::newRow("A4") << QPageSize::A4 << QPageLayout::Portrait << 1 << 1;
        QTest::newRow("Letter") << QPageSize::Letter << QPageLayout::Portrait << 1 << 1;
        QTest::newRow("A5 landscape") << QPageSize::A5 << QPageLayout::Landscape << 2 << 4;
        QTest::newRow("A5, narrower") << QPageSize::A5 << QPageLayout::Portrait << 1 << 2;
    }
    void lanesFitThePageAndStayWhole()
    {
        QFETCH(QPageSize::PageSizeId, paper);
        QFETCH(QPageLayout::Orientation, orientation);
        QFETCH(int, minimumPages);
        QFETCH(int, maximumPages);
        const std::optional<HeatPlace> heat = m_tenLanes.heatPlace(71);
        QVERIFY(heat);
        const QString pdf = file("paper.pdf");
        const QPageLayout layout(QPageSize(paper), orientation, QMarginsF(15, 15, 15, 15),
                                 QPageLayout::Millimeter);
        QVERIFY(printToPdf(pdf, layout, QPrinter::ScreenResolution, *heat));
        const QStringList pages = pdfPages(pdf);
        QVERIFY2(pages.size() >= minimumPages && pages.size() <= maximumPages,
                 qPrintable(QString::number(pages.size())));
        // Lanes are taken in sequence across the pages. A lane that is missing, out of order or
        // not found by its title stops the count below 10.
        int lane = 0;
        for (int p = 0; p < pages.size(); ++p) {
            const QString &page = pages[p];
            QVERIFY2(page.contains(QStringLiteral("Judge's signature")), qPrintable(page));
            QVERIFY2(page.contains(QStringLiteral("Event 7, heat 1, page %1").arg(p + 1)),
                     qPrintable(page));
            while (lane < 10 && page.contains(QStringLiteral("Lane %1").arg(lane + 1))) {
                ++lane;
                const QString block = laneBlock(page, lane);
                QVERIFY2(block.contains(QStringLiteral("Club %1 Relay A").arg(lane)),
                         qPrintable(block));
                // Each leg on a line of its own, its swimmer's name whole.
                for (int leg = 1; leg <= 4; ++leg) {
                    // The trailing space keeps "...Wittgenstein1 " from matching
                    // "...Wittgenstein10".
                    const QString name = QStringLiteral("Maximiliane Oberhollenzer-Wittgenstein%1 ")
                                             .arg((lane - 1) * 4 + leg);
                    const QString line = onlyLineWith(block, name);
                    QVERIFY2(holdsInOrder(line, { QStringLiteral("Leg %1").arg(leg), name })
                                 && line.count(QStringLiteral("Oberhollenzer")) == 1,
                             qPrintable(name + QStringLiteral("\n") + block));
                }
                // The judge's signature for the lane is on the line of leg 4.
                QVERIFY2(onlyLineWith(block, QStringLiteral("Leg 4"))
                             .contains(QStringLiteral("Judge, lane %1:").arg(lane)),
                         qPrintable(block));
            }
        }
        QCOMPARE(lane, 10);
        QVERIFY(pages.back().contains(QStringLiteral("Referee:")));

        // Nothing runs past the right margin (15 mm: 30 pixels at 50 per inch).
        const QImage first = pdfImage(pdf, file("paper"), 50);
        QVERIFY(!first.isNull());
        const QRect ink = inkBounds(first);
        // 15 mm at 50 dpi is about 29.5 pixels. The test allows 28 so that edge antialiasing does
        // not fail it.
        QVERIFY2(ink.right() < first.width() - 28 && ink.left() >= 28,
                 qPrintable(QStringLiteral("ink %1 to %2 of %3")
                                .arg(ink.left())
                                .arg(ink.right())
                                .arg(first.width())));
    }

    // A printer's page, at the printer's own resolution, is the PDF's page.
    void printedPageIsTheExportedPage()
    {
        // The same heat is exported and then printed on A4 at the printer's high resolution. The
        // text must match page for page, and the ink bounds at 50 dpi must agree within 2 pixels.
        // A width over 300 rules out a blank page.
        const std::optional<HeatPlace> heat = m_tenLanes.heatPlace(71);
        QVERIFY(heat);
        const QString exported = file("exported.pdf");
        QCOMPARE(exportTakeoverSheet(exported, m_tenLanes, *heat, tenLaneReadings(),
                                     QStringLiteral("2027-05-01")),
                 QString());
        const QString printed = file("printed.pdf");
        QVERIFY(printToPdf(printed,
                           QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                       QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter),
                           QPrinter::HighResolution, *heat));
        QCOMPARE(pdfPages(printed), pdfPages(exported));
        const QRect inkExported = inkBounds(pdfImage(exported, file("exported"), 50));
        const QRect inkPrinted = inkBounds(pdfImage(printed, file("printed"), 50));
        QVERIFY(inkExported.width() > 300);
        QVERIFY2(std::abs(inkExported.left() - inkPrinted.left()) <= 2
                     && std::abs(inkExported.right() - inkPrinted.right()) <= 2
                     && std::abs(inkExported.top() - inkPrinted.top()) <= 2
                     && std::abs(inkExported.bottom() - inkPrinted.bottom()) <= 2,
                 qPrintable(QStringLiteral("%1,%2 %3x%4 against %5,%6 %7x%8")
                                .arg(inkExported.x())
                                .arg(inkExported.y())
                                .arg(inkExported.width())
                                .arg(inkExported.height())
                                .arg(inkPrinted.x())
                                .arg(inkPrinted.y())
                                .arg(inkPrinted.width())
                                .arg(inkPrinted.height())));
    }

    // A full disk or a pipe in the sheet's place: the older sheet is never lost.
    void exportKeepsTheOlderSheetOrReplacesItWhole_data()
    {
        // The rows come from a shared helper and supply kind, diskFull and reason.
        kv::test::addExportTargetRows(QStringLiteral("sheet"));
    }
    void exportKeepsTheOlderSheetOrReplacesItWhole()
    {
        using kv::test::TargetKind;
        QFETCH(TargetKind, kind);
        QFETCH(bool, diskFull);
        QFETCH(QString, reason);
        // Each row gets its own folder, so rows never share files.
        const std::filesystem::path folder = m_scratch.path() / QTest::currentDataTag();
        std::filesystem::create_directory(folder);
        kv::test::PreparedTarget target;
        kv::test::prepareTarget(target, kind, folder, "sheet.pdf");
        const std::vector<std::string> before = kv::test::folderEntries(folder);
        const QString path = QString::fromStdString(target.path.string());

        QString error;
        {
            // The size limit lives only inside this block, so it is lifted before the checks read
            // files.
            std::optional<kv::test::FileSizeLimit> smallDisk;
            if (diskFull)
                smallDisk.emplace(4096);
            error = exportTakeoverSheet(path, m_sample, *m_sample.heatPlace(1021), {},
                                        QStringLiteral("2027-03-13"));
        }

        // An empty reason means the row expects the export to succeed.
        if (reason.isEmpty()) {
            QCOMPARE(error, QString());
            QVERIFY(kv::test::fileBytes(target.file).starts_with("%PDF-"));
            return;
        }
        // The error must be a single line, start with the path and a colon, and contain the row's
        // reason.
        QVERIFY2(error.startsWith(path + QStringLiteral(": ")) && error.contains(reason)
                     && !error.contains(QLatin1Char('\n')),
                 qPrintable(error));
        // An unchanged folder listing means no leftover temporary files and no new entries.
        QCOMPARE(kv::test::folderEntries(folder), before);
        if (kind == TargetKind::RegularFile || kind == TargetKind::LinkToFile)
            QCOMPARE(kv::test::fileBytes(target.file), std::string(kv::test::OldExportBytes));
        if (kind == TargetKind::Fifo)
            QVERIFY(std::filesystem::is_fifo(target.path));
    }

    // A heat the start list does not have is said so, and nothing is written.
    void heatNotInTheStartListIsRefused()
    {
        const QString pdf = file("nowhere.pdf");
        // A place that the sample does not hold: the error names the file, and no file is created.
        const QString error = exportTakeoverSheet(pdf, m_sample, HeatPlace { 0, 1, 3 }, {},
                                                  QStringLiteral("2027-03-13"));
        QCOMPARE(error, pdf + QStringLiteral(": the heat is not in the start list"));
        QVERIFY(!QFile::exists(pdf));
    }

private:
    // A path inside the scratch directory.
    QString file(const QString &name) const
    {
        return QString::fromStdString(m_scratch.file(name.toStdString()));
    }

    // The ten-lane start list, its readings and its date are used whatever heat is passed. The
    // result is paintTakeoverSheet's.
    bool printToPdf(const QString &pdf, const QPageLayout &layout, QPrinter::PrinterMode mode,
                    const HeatPlace &heat) const
    {
        QPrinter printer(mode);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageLayout(layout);
        return paintTakeoverSheet(printer, m_tenLanes, heat, tenLaneReadings(),
                                  QStringLiteral("2027-05-01"));
    }

    // The smallest rectangle holding every pixel darker than light grey.
    static QRect inkBounds(const QImage &image)
    {
        // A default QRect is null, and `|=` with a null rectangle gives the other one, so the
        // first ink pixel sets the bounds. An image with no pixel below grey 200 returns a null
        // rectangle.
        QRect bounds;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) < 200)
                    bounds |= QRect(x, y, 1, 1);
            }
        }
        return bounds;
    }

    // Holds the files of every test; m_sample and m_tenLanes are filled in initTestCase.
    kv::test::ScratchDirectory m_scratch { "kv330-sheet" };
    StartList m_sample;
    StartList m_tenLanes;
};

QTEST_MAIN(TakeoverSheetTest)
#include "takeoversheet_test.moc"
