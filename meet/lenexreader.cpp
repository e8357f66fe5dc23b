// A Lenex start list read with one pass of a stream reader; references between its parts are
// checked once the whole document is read, since a relay may name an athlete of a later club.
#include "meet/lenexreader.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <unordered_set>

namespace kv {

namespace {

using namespace Qt::Literals::StringLiterals;

// An entry as read, with what is checked against the rest of the document afterwards.
struct ReadEntry
{
    MeetEntry entry;
    // Line of the ENTRY start tag, for the message when a reference fails in checkReferences,
    // after the whole document is read.
    qint64 line = 0;
    // Kept parallel to entry.swimmers: the line of each kept RELAYPOSITION, so that a bad
    // athleteid or position is reported where it was written.
    std::vector<qint64> swimmerLines; // by swimmer
};

// Reads the document top-down with one read method per element. Each method is called with the
// reader on that element's start tag and must leave it past the element's end tag. Entries are set
// aside in m_entries and are only linked into heats by checkReferences.
class LenexParser final
{
public:
    explicit LenexParser(const QByteArray &document)
        : m_xml(document)
    {
        // With namespace processing off, element names are compared exactly as written, prefix
        // included.
        m_xml.setNamespaceProcessing(false);
    }

    LenexRead read()
    {
        // When either stage fails, the first message recorded by fail() is kept. The reader's own
        // error is used only when none was recorded.
        if (!readDocument() || !checkReferences()) {
            if (m_error.isEmpty())
                m_error = u"line %1: %2"_s.arg(m_xml.lineNumber()).arg(m_xml.errorString());
            return { std::nullopt, m_error };
        }
        return { std::move(m_list), {} };
    }

private:
    bool fail(qint64 line, const QString &what)
    {
        // Only the first failure is recorded, so the messages that follow as the nested reads
        // unwind do not replace the one nearest the cause.
        if (m_error.isEmpty())
            m_error = u"line %1: %2"_s.arg(line).arg(what);
        return false;
    }
    bool fail(const QString &what) { return fail(m_xml.lineNumber(), what); }

    // Calls `child` for each child element of the current one; an element it does not take
    // (returns std::nullopt) is skipped whole.
    template<class Child>
    bool eachChild(Child &&child)
    {
        // readNextStartElement stops at the current element's end tag or at a reader error, so the
        // loop covers only this element's children.
        while (m_xml.readNextStartElement()) {
            const std::optional<bool> taken = child(m_xml.name());
            if (!taken)
                m_xml.skipCurrentElement();
            else if (!*taken)
                return false;
        }
        // A malformed document also ends the loop, and this check tells that case apart from a
        // normal end tag.
        return !m_xml.hasError();
    }

    // The children of the current element named `name`, each read by `read`.
    template<class Read>
    bool eachNamed(QLatin1StringView name, Read &&read)
    {
        return eachChild([&](QStringView element) -> std::optional<bool> {
            if (element != name)
                return std::nullopt;
            // The read function must consume its element up to the end tag itself, because
            // eachChild skips only the elements it is not given.
            return read();
        });
    }

    // A missing attribute gives an empty string.
    QString text(QLatin1StringView name) const { return m_xml.attributes().value(name).toString(); }

    bool required(QLatin1StringView attribute, QString &value)
    {
        const QXmlStreamAttributes attributes = m_xml.attributes();
        if (!attributes.hasAttribute(attribute))
            return fail(u"%1 has no %2"_s.arg(m_xml.name()).arg(attribute));
        value = attributes.value(attribute).toString();
        return true;
    }

    // An attribute that must be a whole number; `optional` ones may be missing (0 then).
    bool number(QLatin1StringView attribute, int &value, bool isRequired = true)
    {
        const QXmlStreamAttributes attributes = m_xml.attributes();
        if (!attributes.hasAttribute(attribute)) {
            value = 0;
            // When the attribute is required, fail() records the message and returns false; when
            // it is not, the result is true and the value is 0.
            return !isRequired || fail(u"%1 has no %2"_s.arg(m_xml.name()).arg(attribute));
        }
        const QStringView text = attributes.value(attribute).trimmed();
        bool ok = false;
        // Trimming lets " 12 " pass as 12, while "12.5" or "twelve" fail.
        value = text.toInt(&ok);
        if (!ok)
            return fail(u"%1 %2 \"%3\" is not a whole number"_s.arg(m_xml.name())
                            .arg(attribute)
                            .arg(text.left(40)));
        return true;
    }

    bool readDocument()
    {
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::DTD:
                // Refusing any DTD keeps entity declarations out of the document altogether.
                return fail(u"the document declares a document type; a start list has none, "
                            "and its entities are not expanded"_s);
            case QXmlStreamReader::StartElement:
                if (m_xml.name() != "LENEX"_L1)
                    return fail(u"the document is not Lenex: its root is %1"_s.arg(m_xml.name()));
                if (!readLenex())
                    return false;
                break;
            default:
                break;
            }
        }
        if (m_xml.hasError())
            return fail(m_xml.errorString());
        // This case covers a LENEX element with no MEETS or no MEET inside.
        if (m_meets == 0)
            return fail(u"the document holds no MEET"_s);
        return true;
    }

    bool readLenex()
    {
        // Any other child of LENEX or of MEETS is skipped whole.
        return eachNamed("MEETS"_L1,
                         [&] { return eachNamed("MEET"_L1, [&] { return readMeet(); }); });
    }

    bool readMeet()
    {
        // The meet is counted before it is read, so a second MEET fails at its own start tag.
        if (++m_meets > 1)
            return fail(u"a second MEET; a start list holds one meet"_s);
        m_list.meetName = text("name"_L1);
        m_list.city = text("city"_L1);
        return eachChild([&](QStringView element) -> std::optional<bool> {
            if (element == "SESSIONS"_L1)
                return eachNamed("SESSION"_L1, [&] { return readSession(); });
            if (element == "CLUBS"_L1)
                return eachNamed("CLUB"_L1, [&] { return readClub(); });
            return std::nullopt;
        });
    }

    bool readSession()
    {
        MeetSession session;
        if (!number("number"_L1, session.number))
            return false;
        session.date = text("date"_L1);
        const bool read = eachNamed(
            "EVENTS"_L1, [&] { return eachNamed("EVENT"_L1, [&] { return readEvent(session); }); });
        // The session is stored even when its events failed, but a failure then fails the whole
        // read and the list is not returned.
        m_list.sessions.push_back(std::move(session));
        return read;
    }

    bool readEvent(MeetSession &session)
    {
        MeetEvent event;
        // The line is taken at the EVENT start tag, since a missing SWIMSTYLE is only known at its
        // end tag.
        const qint64 line = m_xml.lineNumber();
        if (!number("eventid"_L1, event.eventId) || !number("number"_L1, event.number))
            return false;
        // Event ids must be unique across the whole document; insert reports a repeated id with
        // second == false.
        if (!m_eventIds.insert(event.eventId).second)
            return fail(u"a second EVENT with eventid %1"_s.arg(event.eventId));
        event.gender = text("gender"_L1);
        event.round = text("round"_L1);
        bool styled = false;
        const bool read = eachChild([&](QStringView element) -> std::optional<bool> {
            if (element == "SWIMSTYLE"_L1) {
                styled = true;
                if (!number("distance"_L1, event.distance)
                    || !number("relaycount"_L1, event.relayCount)
                    || !required("stroke"_L1, event.stroke))
                    return false;
                // This keeps HeatFollower::expected from ever giving a negative number of
                // takeovers.
                if (event.relayCount < 1)
                    return fail(
                        u"SWIMSTYLE relaycount %1 is not 1 or more"_s.arg(event.relayCount));
                // Returning nullopt makes eachChild skip SWIMSTYLE with its children; returning
                // true would leave the reader inside the element.
                return std::nullopt; // its children are of no use here
            }
            if (element == "HEATS"_L1)
                return eachNamed("HEAT"_L1, [&] { return readHeat(event); });
            return std::nullopt;
        });
        if (!read)
            return false;
        if (!styled)
            return fail(line, u"EVENT %1 has no SWIMSTYLE"_s.arg(event.number));
        // Heats are sorted by number so that the order they are followed in does not depend on
        // document order.
        std::sort(event.heats.begin(), event.heats.end(),
                  [](const MeetHeat &a, const MeetHeat &b) { return a.number < b.number; });
        session.events.push_back(std::move(event));
        return true;
    }

    bool readHeat(MeetEvent &event)
    {
        MeetHeat heat;
        if (!number("heatid"_L1, heat.heatId) || !number("number"_L1, heat.number))
            return false;
        if (!m_heatIds.insert(heat.heatId).second)
            return fail(u"a second HEAT with heatid %1"_s.arg(heat.heatId));
        event.heats.push_back(std::move(heat));
        // A HEAT's own children are skipped; entries reach their heat through the ENTRY heatid.
        m_xml.skipCurrentElement();
        return true;
    }

    bool readClub()
    {
        // The club's name and code are copied into each of its athletes and relays.
        const QString club = text("name"_L1);
        const QString code = text("code"_L1);
        return eachChild([&](QStringView element) -> std::optional<bool> {
            if (element == "ATHLETES"_L1)
                return eachNamed("ATHLETE"_L1, [&] { return readAthlete(club, code); });
            if (element == "RELAYS"_L1)
                return eachNamed("RELAY"_L1, [&] { return readRelay(club, code); });
            return std::nullopt;
        });
    }

    bool readAthlete(const QString &club, const QString &code)
    {
        MeetAthlete athlete;
        if (!number("athleteid"_L1, athlete.athleteId)
            || !required("firstname"_L1, athlete.firstName)
            || !required("lastname"_L1, athlete.lastName) || !required("gender"_L1, athlete.gender)
            || !required("birthdate"_L1, athlete.birthDate))
            return false;
        if (!m_athleteIds.insert(athlete.athleteId).second)
            return fail(u"a second ATHLETE with athleteid %1"_s.arg(athlete.athleteId));
        athlete.club = club;
        athlete.clubCode = code;
        // The id is saved before the athlete is moved into the list, because the ENTRY and RESULT
        // reads need it.
        const int athleteId = athlete.athleteId;
        m_list.athletes.push_back(std::move(athlete));
        return eachChild([&](QStringView element) -> std::optional<bool> {
            if (element == "ENTRIES"_L1) {
                return eachNamed("ENTRY"_L1, [&] {
                    MeetEntry entry;
                    entry.athleteId = athleteId;
                    return readEntry(std::move(entry));
                });
            }
            if (element == "RESULTS"_L1)
                return eachNamed("RESULT"_L1, [&] { return readResult(athleteId); });
            return std::nullopt;
        });
    }

    bool readRelay(const QString &club, const QString &code)
    {
        MeetEntry team;
        team.club = club;
        team.clubCode = code;
        team.relayName = text("name"_L1);
        // A relay's number is optional and is 0 when missing.
        if (!number("number"_L1, team.relayNumber, false))
            return false;
        return eachChild([&](QStringView element) -> std::optional<bool> {
            if (element == "ENTRIES"_L1)
                return eachNamed("ENTRY"_L1, [&] { return readEntry(MeetEntry(team)); });
            if (element == "RESULTS"_L1)
                return eachNamed("RESULT"_L1, [&] { return readResult(0); });
            return std::nullopt;
        });
    }

    // A reaction time: signed hundredths ("+14", "-3", "0"), or empty for none.
    bool reaction(std::optional<int> &value)
    {
        // A missing attribute reads as empty text and gives no reaction.
        const QStringView text = m_xml.attributes().value("reactiontime"_L1).trimmed();
        value.reset();
        if (text.isEmpty())
            return true;
        bool ok = false;
        const int hundredths = text.toInt(&ok);
        if (!ok)
            return fail(u"%1 reactiontime \"%2\" is not in hundredths"_s.arg(m_xml.name())
                            .arg(text.left(40)));
        value = hundredths;
        return true;
    }

    bool readResult(int athleteId)
    {
        MeetResult result;
        result.athleteId = athleteId;
        if (!number("resultid"_L1, result.resultId) || !required("swimtime"_L1, result.swimTime)
            || !number("eventid"_L1, result.eventId, false)
            || !number("heatid"_L1, result.heatId, false) || !number("lane"_L1, result.lane, false)
            || !reaction(result.reaction))
            return false;
        const bool read = eachNamed("RELAYPOSITIONS"_L1, [&] {
            return eachNamed("RELAYPOSITION"_L1, [&] {
                // Each RELAYPOSITION of a result gives its position, which is required, and an
                // optional takeover time in the same hundredths.
                int position = 0;
                std::optional<int> takeover;
                if (!number("number"_L1, position) || !reaction(takeover))
                    return false;
                result.takeovers.emplace_back(position, takeover);
                m_xml.skipCurrentElement();
                return true;
            });
        });
        m_list.results.push_back(std::move(result));
        return read;
    }

    bool readEntry(MeetEntry entry)
    {
        ReadEntry read;
        read.line = m_xml.lineNumber();
        if (!number("eventid"_L1, entry.eventId) || !number("heatid"_L1, entry.heatId, false)
            || !number("lane"_L1, entry.lane, false))
            return false;
        // This is decided from the fields set so far, before the entry is moved into read. An
        // individual entry's RELAYPOSITIONS are skipped whole.
        const bool relay = entry.isRelay();
        read.entry = std::move(entry);
        const bool children = eachNamed("RELAYPOSITIONS"_L1, [&]() -> bool {
            if (!relay) {
                m_xml.skipCurrentElement();
                return true;
            }
            return eachNamed("RELAYPOSITION"_L1, [&] {
                RelaySwimmer swimmer;
                if (!number("number"_L1, swimmer.position)
                    || !number("athleteid"_L1, swimmer.athleteId, false))
                    return false;
                // -1 is a reserve; a position without an athlete names nobody yet.
                if (swimmer.position > 0 && swimmer.athleteId != 0) {
                    read.entry.swimmers.push_back(swimmer);
                    // The reader is still on the RELAYPOSITION start tag here, so this is that
                    // element's line.
                    read.swimmerLines.push_back(m_xml.lineNumber());
                }
                m_xml.skipCurrentElement();
                return true;
            });
        });
        if (!children)
            return false;
        // An entry not yet seeded into a heat and lane is no part of the start list.
        if (read.entry.heatId != 0 && read.entry.lane != 0)
            m_entries.push_back(std::move(read));
        return true;
    }

    bool checkReferences()
    {
        // The index has to be built before the lookups below (event, heatPlace, athlete, entryIn),
        // and only once the whole document is read.
        m_list.index();
        // Heats store indexes into entries, and each index is the size of entries just before its
        // push.
        m_list.entries.reserve(m_entries.size());
        for (ReadEntry &read : m_entries) {
            MeetEntry &entry = read.entry;
            const MeetEvent *event = m_list.event(entry.eventId);
            if (!event)
                return fail(read.line,
                            u"ENTRY eventid %1 names no EVENT of the meet"_s.arg(entry.eventId));
            const std::optional<HeatPlace> place = m_list.heatPlace(entry.heatId);
            // The heatid must be a heat of the same event that the eventid names, which is checked
            // by comparing the two events' addresses.
            if (!place || &m_list.eventOf(*place) != event)
                return fail(read.line,
                            u"ENTRY heatid %1 is no HEAT of event %2"_s.arg(entry.heatId)
                                .arg(event->number));
            // Entries with lane 0 were already dropped in readEntry, so only negative lanes reach
            // this check.
            if (entry.lane < 0)
                return fail(read.line, u"ENTRY lane %1 is not a lane"_s.arg(entry.lane));
            for (std::size_t s = 0; s < entry.swimmers.size(); ++s) {
                const RelaySwimmer &swimmer = entry.swimmers[s];
                if (!m_list.athlete(swimmer.athleteId))
                    return fail(read.swimmerLines[s],
                                u"RELAYPOSITION athleteid %1 names no ATHLETE of the meet"_s.arg(
                                    swimmer.athleteId));
                // Example: position 5 in a four-swimmer relay fails here.
                if (swimmer.position > event->relayCount)
                    return fail(read.swimmerLines[s],
                                u"RELAYPOSITION number %1 is past the event's %2 swimmers"_s
                                    .arg(swimmer.position)
                                    .arg(event->relayCount));
            }
            // Sorting by position orders the legs and also puts duplicate positions next to each
            // other; positions 3, 1, 3 become 1, 3, 3 and fail at s = 2.
            std::sort(entry.swimmers.begin(), entry.swimmers.end(),
                      [](const RelaySwimmer &a, const RelaySwimmer &b) {
                          return a.position < b.position;
                      });
            for (std::size_t s = 1; s < entry.swimmers.size(); ++s) {
                if (entry.swimmers[s].position == entry.swimmers[s - 1].position)
                    return fail(
                        read.line,
                        u"ENTRY gives relay position %1 twice"_s.arg(entry.swimmers[s].position));
            }
            MeetHeat &heat
                = m_list.sessions[place->session].events[place->event].heats[place->heat];
            // entryIn sees only the entries linked so far, so the first entry in a lane stays and
            // a later one fails.
            if (m_list.entryIn(*place, entry.lane))
                return fail(
                    read.line,
                    u"ENTRY puts a second entry in lane %1 of heat %2 of event %3"_s.arg(entry.lane)
                        .arg(heat.number)
                        .arg(event->number));
            heat.entries.push_back(m_list.entries.size());
            m_list.entries.push_back(std::move(entry));
        }
        // Once all entries are linked, each heat's entries are put in lane order.
        for (MeetSession &session : m_list.sessions) {
            for (MeetEvent &event : session.events) {
                for (MeetHeat &heat : event.heats)
                    std::sort(heat.entries.begin(), heat.entries.end(),
                              [&](std::size_t a, std::size_t b) {
                                  return m_list.entries[a].lane < m_list.entries[b].lane;
                              });
            }
        }
        return true;
    }

    QXmlStreamReader m_xml;
    StartList m_list;
    QString m_error;
    int m_meets = 0;
    // Entries wait here until checkReferences, because a relay may name an athlete read later in
    // the document.
    std::vector<ReadEntry> m_entries;
    // Ids seen so far, one set per element kind; a repeated id fails at the element that repeats
    // it.
    std::unordered_set<int> m_eventIds;
    std::unordered_set<int> m_heatIds;
    std::unordered_set<int> m_athleteIds;
};

} // namespace

// A new parser is made for each call, so no state carries over from one document to the next.
LenexRead readLenex(const QByteArray &document) { return LenexParser(document).read(); }

} // namespace kv
