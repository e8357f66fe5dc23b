// The heat report: the shown history rows on paper or in a PDF, with a header, the table,
// each measurement's timeline and a signature line for the official.
#pragma once

#include "core/timelinerecorder.h"
#include "storage/measurementhistory.h"

#include <QString>

#include <optional>
#include <vector>

class QPagedPaintDevice;

namespace kv {

struct HeatReportEntry
{
    HistoryRow row;
    MeasurementLabels labels;
    // Rebuilt from the journal's edges; none when its day cannot be read.
    std::optional<ExchangeMeasurement> evidence;
};

// The rows at `indices`, in that order, with their timelines (each day file is read once).
std::vector<HeatReportEntry> heatReportEntries(const MeasurementHistory &history,
                                               const std::vector<std::size_t> &indices);

// Paints the report page by page onto a PDF writer or a printer; false when the device
// cannot be painted on.
bool paintHeatReport(QPagedPaintDevice &device, const std::vector<HeatReportEntry> &entries);

// Writes the report as a PDF file (A4); the reason in one line, or empty on success. A
// failed write leaves the file that was there as it was; a target that is not a regular
// file is refused (see FileReplacement).
QString writeHeatReportPdf(const QString &path, const std::vector<HeatReportEntry> &entries);

} // namespace kv
