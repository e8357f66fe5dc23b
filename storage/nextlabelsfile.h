// The next labels typed by hand, kept in a small file beside the settings file so that they
// outlive the program: one line of labelsText().
#pragma once

#include "storage/measurementlabels.h"

#include <string>

namespace kv {

// The labels kept at path; none (all empty) when there is no such file or it cannot be read.
MeasurementLabels readNextLabels(const std::string &path);

// Keeps the labels at path, replacing the file whole; the one-line reason, or empty.
std::string saveNextLabels(const std::string &path, const MeasurementLabels &labels);

} // namespace kv
