// The exports run from the command line, without a display or a window.
#pragma once

#include "app/commandline.h"

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace kv {

class MeasurementHistory;

// Paints the heat report of `rows` of `history` as a PDF file at `path`; returns the reason
// it could not, or "" once the file is written.
using PdfPainter
    = std::function<std::string(const std::string &path, const MeasurementHistory &history,
                                const std::vector<std::size_t> &rows)>;

// From now on only the toolkit's critical and fatal messages reach standard error: its chatter
// about the environment would bury the one line a script reads.
void keepOnlySeriousToolkitMessages();

// Reads the program's journal folder and writes the command's CSV file and, through
// `paintPdf`, its PDF file of the measurements of its days (ignored differentials left out,
// as the window does by default). Needs the application object (for the journal folder's
// place); never touches the settings file or the controller socket. A PDF asked for without
// a painter is refused. Returns the exit status: 0, or 1 with a one-line reason on `errors`.
int exportHistory(const CommandLine &command, const PdfPainter &paintPdf, std::FILE *errors);

// The CSV export as the program runs it: with a core application object of its own and no GUI
// library at all, so no display is needed and it starts that much sooner. The PDF, which needs
// the toolkit's painter and fonts, is the windows' module's (`runPdfExport`).
int runHeadlessExport(const CommandLine &command, int argc, char *argv[], std::FILE *errors);

} // namespace kv
