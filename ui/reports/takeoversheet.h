// The takeover sheet of one heat, for the judges to sign: the meet, event, heat and date,
// then one block per lane with its team or athlete, the swimmers in order, the start
// reaction and each takeover with its verdict in words, a signature line for the lane's
// judge, and one for the referee. Black on white only, so it reads the same when copied.
#pragma once

#include "meet/lenexwriter.h"
#include "meet/startlist.h"

#include <QString>

#include <vector>

class QPagedPaintDevice;

namespace kv {

// Paints the sheet of the heat at `heat` onto a PDF writer or a printer, on more pages only
// when its lanes do not fit one (ten relay lanes fit one A4 page). `measured` may hold any
// lanes of any heats: only this heat's are read, and a lane or leg without a reading says
// so. `date` is printed as given. False when the device cannot be painted on or the heat is
// not in the start list.
bool paintTakeoverSheet(QPagedPaintDevice &device, const StartList &startList,
                        const HeatPlace &heat, const std::vector<MeasuredEntry> &measured,
                        const QString &date);

// Writes the sheet as a PDF file (A4); the reason in one line, or empty on success. A failed
// write leaves the file that was there as it was; a target that is not a regular file is
// refused (see FileReplacement).
QString exportTakeoverSheet(const QString &path, const StartList &startList, const HeatPlace &heat,
                            const std::vector<MeasuredEntry> &measured, const QString &date);

} // namespace kv
