#include "storage/nextlabelsfile.h"

#include "base/readfile.h"
#include "storage/filereplacement.h"

namespace kv {

MeasurementLabels readNextLabels(const std::string &path)
{
    std::string text;
    ReadFileOptions options;
    options.limit = 64 * 1024; // six short texts; anything larger is not this file
    if (!readWholeFile(path, text, options).ok())
        return {};
    return parseLabelsText(text.substr(0, text.find('\n')));
}

std::string saveNextLabels(const std::string &path, const MeasurementLabels &labels)
{
    return replaceFileContents(path, labelsText(labels) + '\n');
}

} // namespace kv
