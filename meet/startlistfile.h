// Opening a start list file: a .lef (one Lenex document) or a .lxf (a ZIP archive holding
// one), refused in bounded time and memory when hostile.
#pragma once

#include "meet/lenexreader.h"

#include <QString>

#include <cstddef>

namespace kv {

// A start list file larger than this is refused before it is read.
inline constexpr std::size_t StartListFileLimit = std::size_t { 200 } << 20;
// An archive whose members unpack to more than this is refused.
inline constexpr std::size_t StartListUnpackedLimit = std::size_t { 100 } << 20;

// Reads the start list at path. A ZIP archive is known by its first bytes, whatever its name.
// The error begins with the path, and names the archive member where there is one:
// "/media/meet.lxf: meet.lef: line 12: EVENT has no eventid".
LenexRead loadStartList(const QString &path);

} // namespace kv
