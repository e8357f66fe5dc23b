// Lenex results written with Qt's XML stream writer; archives packed in memory by libzip.
#include "meet/lenexwriter.h"

#include "storage/filereplacement.h"

#include <QFileInfo>
#include <QXmlStreamWriter>

#include <zip.h>

#include <cstdlib>
#include <map>
#include <tuple>
#include <unordered_map>

namespace kv {

namespace {

using namespace Qt::Literals::StringLiterals;

// A club as the start list gives it: its athletes and relay entries, in the file's order.
struct Club
{
    // Name and code together identify a club, so the same name with two codes gives two clubs.
    QString name;
    QString code;
    // Pointers into the start list's athletes and entries, valid only while that start list is
    // unchanged.
    std::vector<const MeetAthlete *> athletes;
    std::vector<const MeetEntry *> relays;
};

// Groups by exact name and code in first-seen order, athletes before relays, so a club that enters
// only relays comes after every club with an athlete; each lookup scans the clubs found so far.
std::vector<Club> clubsOf(const StartList &startList)
{
    std::vector<Club> clubs;
    const auto clubFor = [&clubs](const QString &name, const QString &code) -> Club & {
        for (Club &club : clubs) {
            if (club.name == name && club.code == code)
                return club;
        }
        // The returned reference is used at once by the callers below, because the next push_back
        // may reallocate clubs.
        clubs.push_back({ name, code, {}, {} });
        return clubs.back();
    };
    for (const MeetAthlete &athlete : startList.athletes)
        clubFor(athlete.club, athlete.clubCode).athletes.push_back(&athlete);
    for (const MeetEntry &entry : startList.entries) {
        if (entry.isRelay())
            clubFor(entry.club, entry.clubCode).relays.push_back(&entry);
    }
    return clubs;
}

// Builds one document per instance: the constructor indexes the measurements by place, write()
// emits everything in a single pass, and writeResult numbers results through m_resultId.
class ResultsWriter final
{
public:
    // Keyed by event id, heat id and lane; emplace keeps the first of two measurements for one
    // place. The pointers refer into `measured`, which must outlive the writer, as it does inside
    // writeLenexResults.
    ResultsWriter(const StartList &startList, const std::vector<MeasuredEntry> &measured)
        : m_startList(startList)
        , m_xml(&m_document)
    {
        for (const MeasuredEntry &entry : measured)
            m_measured.emplace(EntryKey { entry.eventId, entry.heatId, entry.lane }, &entry);
    }

    QByteArray write()
    {
        // One space per nesting level; auto formatting adds only whitespace between elements.
        m_xml.setAutoFormatting(true);
        m_xml.setAutoFormattingIndent(1);
        m_xml.writeStartDocument();
        m_xml.writeStartElement("LENEX"_L1);
        m_xml.writeAttribute("version"_L1, "3.0"_L1);
        // Attributes written after writeEmptyElement belong to that empty element, the pattern
        // used for SWIMSTYLE, HEAT and RELAYPOSITION too.
        m_xml.writeEmptyElement("CONSTRUCTOR"_L1);
        m_xml.writeAttribute("name"_L1, "KV330 Vivido Vizid"_L1);
        m_xml.writeStartElement("MEETS"_L1);
        m_xml.writeStartElement("MEET"_L1);
        m_xml.writeAttribute("name"_L1, m_startList.meetName);
        if (!m_startList.city.isEmpty())
            m_xml.writeAttribute("city"_L1, m_startList.city);
        writeSessions();
        writeClubs();
        // Closes MEET, MEETS and LENEX, still open here, so the document ends well-formed.
        m_xml.writeEndDocument();
        return m_document;
    }

private:
    using EntryKey = std::tuple<int, int, int>; // event id, heat id, lane

    // Null for an entry nothing measured; the match is on ids, never on event or heat numbers.
    const MeasuredEntry *measuredOf(const MeetEntry &entry) const
    {
        const auto found = m_measured.find({ entry.eventId, entry.heatId, entry.lane });
        return found == m_measured.end() ? nullptr : found->second;
    }

    void number(QLatin1StringView name, int value)
    {
        m_xml.writeAttribute(name, QString::number(value));
    }

    void writeSessions()
    {
        m_xml.writeStartElement("SESSIONS"_L1);
        for (const MeetSession &session : m_startList.sessions) {
            m_xml.writeStartElement("SESSION"_L1);
            number("number"_L1, session.number);
            if (!session.date.isEmpty())
                m_xml.writeAttribute("date"_L1, session.date);
            m_xml.writeStartElement("EVENTS"_L1);
            for (const MeetEvent &event : session.events) {
                m_xml.writeStartElement("EVENT"_L1);
                number("eventid"_L1, event.eventId);
                number("number"_L1, event.number);
                if (!event.gender.isEmpty())
                    m_xml.writeAttribute("gender"_L1, event.gender);
                if (!event.round.isEmpty())
                    m_xml.writeAttribute("round"_L1, event.round);
                m_xml.writeEmptyElement("SWIMSTYLE"_L1);
                number("distance"_L1, event.distance);
                number("relaycount"_L1, event.relayCount);
                m_xml.writeAttribute("stroke"_L1, event.stroke);
                m_xml.writeStartElement("HEATS"_L1);
                for (const MeetHeat &heat : event.heats) {
                    m_xml.writeEmptyElement("HEAT"_L1);
                    number("heatid"_L1, heat.heatId);
                    number("number"_L1, heat.number);
                }
                m_xml.writeEndElement(); // HEATS
                m_xml.writeEndElement(); // EVENT
            }
            m_xml.writeEndElement(); // EVENTS
            m_xml.writeEndElement(); // SESSION
        }
        m_xml.writeEndElement(); // SESSIONS
    }

    // The RESULT of a measured entry, its swimmers' takeovers inside for a relay.
    void writeResult(const MeetEntry &entry, const MeasuredEntry &measured)
    {
        m_xml.writeStartElement("RESULT"_L1);
        // Pre-increment: results are numbered 1, 2, 3 and on across the whole document, in writing
        // order, club by club, athletes before relays.
        number("resultid"_L1, ++m_resultId);
        m_xml.writeAttribute("swimtime"_L1, "NT"_L1);
        number("eventid"_L1, entry.eventId);
        number("heatid"_L1, entry.heatId);
        number("lane"_L1, entry.lane);
        // A relay's start is its first swimmer's reaction; an entry measured only at takeovers
        // gets no reactiontime here.
        if (measured.start)
            m_xml.writeAttribute("reactiontime"_L1, reactionTimeText(*measured.start));
        // A relay whose swimmers the meet has not named writes no RELAYPOSITIONS, so its takeovers
        // go unwritten.
        if (entry.isRelay() && !entry.swimmers.empty()) {
            m_xml.writeStartElement("RELAYPOSITIONS"_L1);
            for (const RelaySwimmer &swimmer : entry.swimmers) {
                m_xml.writeEmptyElement("RELAYPOSITION"_L1);
                number("number"_L1, swimmer.position);
                number("athleteid"_L1, swimmer.athleteId);
                // The first swimmer's is the start, on the RESULT itself.
                const auto takeover = measured.takeovers.find(swimmer.position);
                // A later swimmer with no recorded takeover still gets a RELAYPOSITION, only
                // without reactiontime; a takeover stored under position 1 is never written.
                if (swimmer.position > 1 && takeover != measured.takeovers.end())
                    m_xml.writeAttribute("reactiontime"_L1, reactionTimeText(takeover->second));
            }
            m_xml.writeEndElement(); // RELAYPOSITIONS
        }
        m_xml.writeEndElement(); // RESULT
    }

    void writeClubs()
    {
        // An athlete's measured entries, by athlete.
        std::unordered_map<int, std::vector<const MeetEntry *>> entriesOf;
        // In start-list order, so each athlete's RESULTS follow the entries' order; relays are
        // left to the club's RELAYS.
        for (const MeetEntry &entry : m_startList.entries) {
            if (!entry.isRelay() && measuredOf(entry))
                entriesOf[entry.athleteId].push_back(&entry);
        }
        m_xml.writeStartElement("CLUBS"_L1);
        for (const Club &club : clubsOf(m_startList)) {
            m_xml.writeStartElement("CLUB"_L1);
            m_xml.writeAttribute("name"_L1, club.name);
            if (!club.code.isEmpty())
                m_xml.writeAttribute("code"_L1, club.code);
            m_xml.writeStartElement("ATHLETES"_L1);
            for (const MeetAthlete *athlete : club.athletes) {
                m_xml.writeStartElement("ATHLETE"_L1);
                number("athleteid"_L1, athlete->athleteId);
                m_xml.writeAttribute("firstname"_L1, athlete->firstName);
                m_xml.writeAttribute("lastname"_L1, athlete->lastName);
                m_xml.writeAttribute("gender"_L1, athlete->gender);
                m_xml.writeAttribute("birthdate"_L1, athlete->birthDate);
                // Every athlete is written, measured or not, and RESULTS appears only for one with
                // a measured entry; an entry whose athleteId matches no athlete of the list is
                // never written.
                if (const auto found = entriesOf.find(athlete->athleteId);
                    found != entriesOf.end()) {
                    m_xml.writeStartElement("RESULTS"_L1);
                    for (const MeetEntry *entry : found->second)
                        writeResult(*entry, *measuredOf(*entry));
                    m_xml.writeEndElement(); // RESULTS
                }
                m_xml.writeEndElement(); // ATHLETE
            }
            m_xml.writeEndElement(); // ATHLETES
            bool relays = false;
            for (const MeetEntry *relay : club.relays) {
                const MeasuredEntry *measured = measuredOf(*relay);
                if (!measured)
                    continue;
                // RELAYS is opened at the first measured relay, so a club with none gets no empty
                // RELAYS element; `relays` then tells whether it must be closed.
                if (!relays)
                    m_xml.writeStartElement("RELAYS"_L1);
                relays = true;
                m_xml.writeStartElement("RELAY"_L1);
                // 0 stands for no number, and the attribute is left out.
                if (relay->relayNumber != 0)
                    number("number"_L1, relay->relayNumber);
                if (!relay->relayName.isEmpty())
                    m_xml.writeAttribute("name"_L1, relay->relayName);
                m_xml.writeStartElement("RESULTS"_L1);
                writeResult(*relay, *measured);
                m_xml.writeEndElement(); // RESULTS
                m_xml.writeEndElement(); // RELAY
            }
            if (relays)
                m_xml.writeEndElement(); // RELAYS
            m_xml.writeEndElement(); // CLUB
        }
        m_xml.writeEndElement(); // CLUBS
    }

    // Referenced, not copied: the start list must outlive the writer.
    const StartList &m_startList;
    QByteArray m_document;
    QXmlStreamWriter m_xml;
    std::map<EntryKey, const MeasuredEntry *> m_measured;
    int m_resultId = 0;
};

} // namespace

// Division truncates toward zero, so adding 5 first rounds halves away from zero on the magnitude,
// and the sign is put back at the end. Example: dMs −145 with an Acceptable verdict is cut to −14,
// with any other verdict it rounds to −15, and +145 gives +15 whatever the verdict.
int readingHundredths(const EntryReading &reading)
{
    const int magnitude = std::abs(reading.dMs);
    const bool cut = reading.dMs < 0 && reading.verdict == Verdict::Acceptable;
    const int hundredths = cut ? magnitude / 10 : (magnitude + 5) / 10;
    return reading.dMs < 0 ? -hundredths : hundredths;
}

// Examples: 145 ms reads "+15", an acceptable −145 ms reads "-14", and ±4 ms reads "0" with no
// sign, since zero hundredths takes none.
QString reactionTimeText(const EntryReading &reading)
{
    const int hundredths = readingHundredths(reading);
    if (hundredths == 0)
        return u"0"_s;
    return (hundredths < 0 ? u"-"_s : u"+"_s) + QString::number(std::abs(hundredths));
}

QByteArray writeLenexResults(const StartList &startList, const std::vector<MeasuredEntry> &measured)
{
    return ResultsWriter(startList, measured).write();
}

QByteArray packLenexArchive(const QByteArray &document, const QString &memberName)
{
    // The creation's error details are not passed on; a null buffer alone signals failure.
    zip_error_t error;
    zip_error_init(&error);
    // An empty in-memory source that will receive the archive's bytes.
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!buffer)
        return {};
    // Kept past the archive's close, to read the packed bytes from.
    zip_source_keep(buffer);
    QByteArray packed;
    // ZIP_TRUNCATE starts an empty archive in that buffer; if opening fails, packed stays empty.
    if (zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr)) {
        // With freep 0 libzip reads the document's bytes where they are and never frees them; they
        // stay valid through zip_close because the caller holds `document`.
        zip_source_t *member = zip_source_buffer(archive, document.constData(),
                                                 static_cast<zip_uint64_t>(document.size()), 0);
        const QByteArray name = memberName.toUtf8();
        // On failure the archive has not taken the member source, so it is freed here (freeing
        // null does nothing) and the archive is discarded unwritten.
        if (!member || zip_file_add(archive, name.constData(), member, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(member);
            zip_discard(archive);
        } else if (zip_close(archive) != 0) {
            zip_discard(archive);
        } else if (zip_source_open(buffer) == 0) {
            zip_source_seek(buffer, 0, SEEK_END);
            const zip_int64_t size = zip_source_tell(buffer);
            zip_source_seek(buffer, 0, SEEK_SET);
            if (size > 0) {
                packed.resize(static_cast<qsizetype>(size));
                // A short read leaves no partial archive: packed is emptied, which is the failure
                // value.
                if (zip_source_read(buffer, packed.data(), static_cast<zip_uint64_t>(size)) != size)
                    packed.clear();
            }
            zip_source_close(buffer);
        }
    }
    // Drops the reference zip_source_keep added, releasing the buffer on every path.
    zip_source_free(buffer);
    return packed;
}

std::string writeLenexFile(const std::string &path, const QByteArray &document)
{
    const QFileInfo file(QString::fromStdString(path));
    QByteArray contents = document;
    // Case-insensitive, so "results.LXF" is packed too; for "/meets/final.lxf" the member is named
    // "final.lef".
    if (file.suffix().compare(u"lxf"_s, Qt::CaseInsensitive) == 0) {
        contents = packLenexArchive(document, file.completeBaseName() + u".lef"_s);
        // An empty result is the only sign that packing failed.
        if (contents.isEmpty())
            return path + ": the archive could not be packed";
    }
    // Its result is returned unchanged.
    return replaceFileContents(
        path, std::string_view(contents.constData(), static_cast<std::size_t>(contents.size())));
}

} // namespace kv
