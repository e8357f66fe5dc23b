// Reading a Lenex document (the text of a .lef file) into a start list.
#pragma once

#include "meet/startlist.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kv {

struct LenexRead
{
    std::optional<StartList> startList; // none when the document is refused
    QString error; // why, in one line with the line number: "line 12: EVENT has no eventid"
};

// Reads the meet, its sessions, events and heats, its clubs' athletes and relays and their
// entries and results. Elements and attributes it does not know are skipped. A document that is not
// well-formed XML, declares a document type (whose entities could make a small file huge), or
// lacks what the format requires (a required attribute, an entry's event or heat) is refused
// whole.
LenexRead readLenex(const QByteArray &document);

} // namespace kv
