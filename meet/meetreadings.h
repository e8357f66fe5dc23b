// The meet's readings gathered from the results history: each measurement labelled with an
// event, heat and lane of the start list (and a leg), as that entry's start or takeover.
#pragma once

#include "meet/lenexwriter.h"
#include "meet/startlist.h"
#include "storage/historycsv.h"
#include "storage/measurementhistory.h"

#include <vector>

namespace kv {

// The meet's columns of the CSV export from the start list: the athlete's id and club of the
// entry a measurement's labels name (event and heat by number, lane, and leg for a relay's
// swimmer; leg 1 when none is given). The start list must outlive the function.
MeetColumnsOf meetColumnsOf(const StartList &startList);

// The entries of the start list that have readings among the history's rows. A row counts
// when its labels name an event and heat of the start list by their numbers and a lane
// with an entry, and its measurement is a start (leg 1, or no leg) or a relay takeover (leg
// 2 and on); a row labelled "extra", ignored by the readout or of another pair does not. Of
// two readings for one place the newer wins (the history is newest first).
std::vector<MeasuredEntry> meetReadings(const StartList &startList,
                                        const MeasurementHistory &history,
                                        const std::vector<std::size_t> &rows);

} // namespace kv
