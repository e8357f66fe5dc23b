// The meet's results written as Lenex, for the meet's program to read back: reaction times
// and takeovers of the entries this program measured, matched by the start list's ids.
#pragma once

#include "core/readoutdecision.h"
#include "meet/startlist.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace kv {

// One measurement of an entry: d in whole ms, and the verdict the readout showed.
struct EntryReading
{
    int dMs = 0;
    Verdict verdict = Verdict::Acceptable;
    friend bool operator==(const EntryReading &, const EntryReading &) = default;
};

// What the program measured of one entry of the start list.
struct MeasuredEntry
{
    int eventId = 0;
    int heatId = 0;
    int lane = 0;
    std::optional<EntryReading> start; // the first swimmer's start reaction
    std::map<int, EntryReading> takeovers; // by the outgoing swimmer's position (2, 3, 4)
};

// d in signed hundredths as the readout shows it: halves rounded away from zero, except that
// an acceptable takeover before the touch is cut toward zero, so that it never reads like the
// early one a millisecond further on.
int readingHundredths(const EntryReading &reading);

// A reading as Lenex writes a reaction time: its hundredths with their sign, "+14", "-3", "0".
QString reactionTimeText(const EntryReading &reading);

// A Lenex document of the start list's meet, sessions, events and heats, and each club with
// its athletes and relays; every measured entry gets one RESULT with swimtime "NT" (this
// program times no race), its eventid, heatid and lane, the start's reactiontime, and for a
// relay its swimmers' RELAYPOSITIONs with their takeovers. Entries not in the start list are
// left out.
QByteArray writeLenexResults(const StartList &startList,
                             const std::vector<MeasuredEntry> &measured);

// The same document packed as a .lxf archive holding `memberName`; empty when packing fails.
QByteArray packLenexArchive(const QByteArray &document, const QString &memberName);

// Writes the document at path, packed when the name ends in .lxf (its member named after the
// file, with .lef), through a temporary file, so that a failure never costs an older file;
// the one-line reason, or empty once written.
std::string writeLenexFile(const std::string &path, const QByteArray &document);

} // namespace kv
