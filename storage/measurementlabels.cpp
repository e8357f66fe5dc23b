// Label values, the leg counter and the label record's text.
#include "storage/measurementlabels.h"

#include <algorithm>
#include <charconv>

namespace kv {

namespace {

// Indexed by the LabelField value, so the order must match the enum's: Event, Heat, Lane, Leg,
// Athlete, Note.
constexpr const char *RecordNames[] = { "event", "heat", "lane", "leg", "athlete", "note" };

// Writes '%', ';', '=', control bytes and DEL as '%' plus two uppercase hex digits, e.g. "50%"
// becomes "50%25", so a value can never split a pair or a line.
void appendEscaped(std::string &out, std::string_view value)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '%' || c == ';' || c == '=' || byte < 0x20 || byte == 0x7F) {
            out += '%';
            out += Hex[byte >> 4];
            out += Hex[byte & 0xF];
        } else {
            out += c;
        }
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string unescaped(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    // A '%' without two hex digits after it is kept literally; lowercase hex digits are accepted
    // too.
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size() && hexValue(value[i + 1]) >= 0
            && hexValue(value[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2]));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

// The whole text must be the number: "3" gives 3, while "3 ", "+3" and "" give none; a leading '-'
// is accepted.
std::optional<long long> wholeNumber(const std::string &text)
{
    long long value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc {} || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The labels of "name=value;..." text, and the measurement id it names when `key` is given.
MeasurementLabels readLabelPairs(std::string_view text, std::optional<MeasurementKey> *key)
{
    MeasurementLabels labels;
    while (!text.empty()) {
        // The last pair has no ';', so find() gives npos and the min() turns it into the text's
        // end; remove_prefix is clamped the same way.
        const std::size_t end = std::min(text.find(';'), text.size());
        const std::string_view pair = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t equals = pair.find('=');
        // Empty pairs from ";;" and pairs without '=' are skipped.
        if (equals == std::string_view::npos)
            continue;
        const std::string_view name = pair.substr(0, equals);
        const std::string_view value = pair.substr(equals + 1);
        if (name == "measurement") {
            // A later measurement pair replaces an earlier one, and an invalid one resets the key
            // to none.
            if (key)
                *key = parseMeasurementId(value);
            continue;
        }
        // A repeated name overwrites the earlier value; the last one wins.
        for (const LabelField field : AllLabelFields) {
            if (name == RecordNames[static_cast<std::size_t>(field)])
                labels[field] = unescaped(value);
        }
    }
    return labels;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

const char *labelFieldTitle(LabelField field)
{
    // Same order as the enum.
    static constexpr const char *Titles[] = { "Event", "Heat", "Lane", "Leg", "Athlete", "Note" };
    return Titles[static_cast<std::size_t>(field)];
}

bool MeasurementLabels::empty() const
{
    return std::all_of(values.begin(), values.end(), [](const auto &v) { return v.empty(); });
}

MeasurementLabels nextLabels(const MeasurementLabels &labels)
{
    MeasurementLabels next = labels;
    const auto leg = wholeNumber(labels[LabelField::Leg]);
    if (!leg)
        return next;
    // Legs 1 to 3 count up; 4 or any other number, such as 0 or 7, restarts at 1 with the next
    // heat: heat "2", leg "4" gives heat "3", leg "1".
    if (*leg >= 1 && *leg < 4) {
        next[LabelField::Leg] = std::to_string(*leg + 1);
        return next;
    }
    next[LabelField::Leg] = "1";
    // A non-numeric heat is kept as it is.
    if (const auto heat = wholeNumber(labels[LabelField::Heat]))
        next[LabelField::Heat] = std::to_string(*heat + 1);
    return next;
}

std::string labelsText(const MeasurementLabels &labels)
{
    std::string text;
    // All six names are written even when their values are empty, so parsing gives back the same
    // labels.
    for (const LabelField field : AllLabelFields) {
        if (!text.empty())
            text += ';';
        text += RecordNames[static_cast<std::size_t>(field)];
        text += '=';
        appendEscaped(text, labels[field]);
    }
    return text;
}

MeasurementLabels parseLabelsText(std::string_view text) { return readLabelPairs(text, nullptr); }

std::string labelRecordText(const MeasurementKey &key, const MeasurementLabels &labels)
{
    // The id comes first and is not escaped.
    return "measurement=" + measurementIdText(key) + ';' + labelsText(labels);
}

std::optional<LabelRecord> parseLabelRecordText(std::string_view text)
{
    std::optional<MeasurementKey> key;
    MeasurementLabels labels = readLabelPairs(text, &key);
    if (!key)
        return std::nullopt;
    return LabelRecord { *key, std::move(labels) };
}

bool labelsContain(const MeasurementLabels &labels, std::string_view needle)
{
    // Needed because std::search finds an empty needle in a non-empty value but not in an empty
    // one; with all labels empty, it would report no match.
    if (needle.empty())
        return true;
    // Only A to Z are folded; other bytes must match exactly.
    const auto equalIgnoringCase = [](char a, char b) { return lowerAscii(a) == lowerAscii(b); };
    return std::any_of(labels.values.begin(), labels.values.end(), [&](const std::string &value) {
        return std::search(value.begin(), value.end(), needle.begin(), needle.end(),
                           equalIgnoringCase)
            != value.end();
    });
}

} // namespace kv
