// Writing history rows as CSV.
#include "storage/historycsv.h"

#include "storage/filereplacement.h"

namespace kv {

namespace {

// A field with no comma, quote, CR or LF is written bare; any other is wrapped in quotes with each
// quote doubled, so a"b becomes "a""b".
void appendQuoted(std::string &out, std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

std::string csvTextField(std::string_view text)
{
    std::string out;
    // An empty text skips this check. "-5" becomes '-5 and is written bare, while "=1,2" becomes
    // '=1,2 and is then quoted for its comma.
    if (!text.empty()
        && (text.front() == '=' || text.front() == '+' || text.front() == '-'
            || text.front() == '@')) {
        std::string guarded = "'";
        guarded += text;
        appendQuoted(out, guarded);
        return out;
    }
    appendQuoted(out, text);
    return out;
}

std::string historyCsvHeader()
{
    // The column order here must match the fields historyCsvLine appends, with the label fields
    // standing for event through note.
    return "measurement_id,date,time,measurement,d_ms,readout_text,verdict,size,event,heat,lane,"
           "leg,athlete,note,input1_type,input2_type,athlete_id,club\r\n";
}

std::string historyCsvLine(const HistoryRow &row, const MeasurementLabels &labels,
                           const MeetColumns &meet)
{
    std::string line;
    line.reserve(160);
    line += csvTextField(measurementIdText(row.key));
    line += ',';
    line += isoDateText(row.day());
    line += ',';
    line += timeOfDayText(row.secondEdgeMs());
    line += ',';
    line += csvTextField(measurementKindName(row.kind()));
    line += ',';
    // d_ms is written as a plain integer without quotes, so spreadsheets read it as a number.
    line += std::to_string(row.dMs);
    line += ',';
    line += csvTextField(row.readout());
    line += ',';
    line += verdictText(row);
    line += ',';
    line += sizeText(row);
    for (const LabelField field : AllLabelFields) {
        line += ',';
        line += csvTextField(labels[field]);
    }
    line += ',';
    line += csvTextField(deviceTypeName(row.input1Type));
    line += ',';
    line += csvTextField(deviceTypeName(row.input2Type));
    line += ',';
    line += csvTextField(meet.athleteId);
    line += ',';
    line += csvTextField(meet.club);
    line += "\r\n";
    return line;
}

std::string writeHistoryCsv(const std::string &path, const MeasurementHistory &history,
                            const std::vector<std::size_t> &indices, const MeetColumnsOf &meet)
{
    FileReplacement file(path);
    if (!file.open())
        return file.error();
    // Rows gather in memory and go to the temporary file each time 256 KiB builds up, which bounds
    // memory for a long export.
    std::string buffer = historyCsvHeader();
    for (const std::size_t index : indices) {
        const MeasurementLabels &labels = history.labels(index);
        // Without a meet function, every row gets an empty athlete_id and club.
        buffer += historyCsvLine(history.row(index), labels, meet ? meet(labels) : MeetColumns {});
        if (buffer.size() >= 256 * 1024) {
            if (!file.write(buffer))
                return file.error();
            buffer.clear();
        }
    }
    // The remainder, which may be only the header, is written, and then commit gives the file its
    // name; any failure returns FileReplacement's one-line reason.
    if (!file.write(buffer) || !file.commit())
        return file.error();
    return {};
}

} // namespace kv
