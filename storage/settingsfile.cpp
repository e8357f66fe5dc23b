// SettingsFile: parsing and byte-preserving editing of the sections-and-keys file, and its
// crash-safe replacement on disk.
#include "storage/settingsfile.h"

#include "base/errortext.h"
#include "base/lane.h"
#include "base/readfile.h"
#include "base/text.h"
#include "base/uniquefd.h"
#include "base/writeall.h"
#include "storage/directorysync.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <random>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = asciiLower(c);
    if (lower >= 'a' && lower <= 'f')
        return lower - 'a' + 10;
    return -1;
}

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// One line of the file: its text and its ending ("\n", "\r\n", "\r", or empty for a last line
// without one), both views into the file's contents.
struct Line
{
    std::string_view text;
    std::string_view eol;
};

// Walks the lines of a file's contents one at a time, so reading a file costs no more than
// its own bytes whatever the number of its lines.
class LineCursor
{
public:
    explicit LineCursor(std::string_view content)
        : m_rest(content)
    {
    }

    std::optional<Line> next()
    {
        if (m_rest.empty())
            return std::nullopt;
        const auto lineEnd = std::find_if(m_rest.begin(), m_rest.end(),
                                          [](char c) { return c == '\n' || c == '\r'; });
        const std::size_t end = std::size_t(lineEnd - m_rest.begin());
        if (end == m_rest.size()) {
            const Line last { m_rest, m_rest.substr(m_rest.size()) };
            m_rest.remove_prefix(m_rest.size());
            return last;
        }
        const std::size_t eolSize
            = m_rest[end] == '\r' && end + 1 < m_rest.size() && m_rest[end + 1] == '\n' ? 2 : 1;
        const Line line { m_rest.substr(0, end), m_rest.substr(end, eolSize) };
        m_rest.remove_prefix(end + eolSize);
        return line;
    }

    // Skips a run of empty lines at once, which a damaged file may hold millions of. Returns
    // the first one's ending, or an empty view when there was none.
    std::string_view skipEmptyLines()
    {
        const auto runEnd = std::find_if(m_rest.begin(), m_rest.end(),
                                         [](char c) { return c != '\n' && c != '\r'; });
        const std::size_t run = std::size_t(runEnd - m_rest.begin());
        if (run == 0)
            return {};
        const std::string_view first
            = m_rest.substr(0, run >= 2 && m_rest.substr(0, 2) == "\r\n" ? 2 : 1);
        m_rest.remove_prefix(run);
        return first;
    }

private:
    std::string_view m_rest;
};

// The name of a section line ("[name]", blanks allowed around it), or nothing.
std::optional<std::string_view> sectionName(std::string_view text)
{
    text = trimmed(text);
    if (text.empty() || text.front() != '[')
        return std::nullopt;
    text.remove_prefix(1);
    const std::size_t close = text.find(']');
    if (close != std::string_view::npos)
        text = text.substr(0, close);
    return trimmed(text);
}

bool isComment(std::string_view text)
{
    text = trimmed(text);
    return !text.empty() && (text.front() == ';' || text.front() == '#');
}

// The key name of a "key=value" line, or nothing for blank, comment and other lines.
std::optional<std::string_view> keyName(std::string_view text)
{
    if (isComment(text))
        return std::nullopt;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return trimmed(text.substr(0, equals));
}

// Where a key stands in the file's lines (after any byte order mark), in one pass that stops
// as soon as the answer is known.
struct KeyPlace
{
    std::optional<Line> section; // the first section line of the name
    std::optional<Line> key; // the first line of the key in that section
    std::optional<Line> lastKey; // the section's last key line seen
    std::optional<Line> lastLine; // the file's last line, when the section was not found
    std::string_view eol; // the file's first line ending, or "\n" when it has none
};

KeyPlace findKey(std::string_view lines, std::string_view section, std::string_view key)
{
    KeyPlace place;
    LineCursor cursor(lines);
    for (;;) {
        if (const std::string_view blank = cursor.skipEmptyLines(); !blank.empty()) {
            if (place.eol.empty())
                place.eol = blank;
            place.lastLine = Line { {}, blank };
        }
        const std::optional<Line> line = cursor.next();
        if (!line)
            break;
        if (place.eol.empty())
            place.eol = line->eol;
        place.lastLine = line;
        if (const auto name = sectionName(line->text)) {
            if (place.section)
                break; // the first section of the name has ended
            if (sameName(*name, section))
                place.section = line;
            continue;
        }
        if (!place.section)
            continue;
        if (const auto name = keyName(line->text)) {
            place.lastKey = line;
            if (sameName(*name, key)) {
                place.key = line;
                break;
            }
        }
    }
    if (place.eol.empty())
        place.eol = "\n";
    return place;
}

// Offset of a view into the contents it was taken from.
std::size_t offsetIn(std::string_view content, std::string_view part)
{
    return std::size_t(part.data() - content.data());
}

// The file's contents with the key set to the value, and whether that adds lines to it.
struct Edit
{
    std::string content;
    bool grows = false;
};

Edit edited(std::string_view content, std::string_view section, std::string_view key,
            std::int32_t value)
{
    const std::size_t markSize
        = content.substr(0, ByteOrderMark.size()) == ByteOrderMark ? ByteOrderMark.size() : 0;
    const KeyPlace place = findKey(content.substr(markSize), section, key);
    const std::string number = std::to_string(value);

    Edit edit;
    std::string &out = edit.content;
    out.reserve(content.size() + section.size() + key.size() + number.size() + 8);
    if (place.key) {
        // Keep the key's spelling and the spacing up to the value; replace the value only.
        const std::string_view text = place.key->text;
        std::size_t valueStart = text.find('=') + 1;
        while (valueStart < text.size() && isBlank(text[valueStart]))
            ++valueStart;
        out.append(content.substr(0, offsetIn(content, text) + valueStart));
        out.append(number);
        out.append(content.substr(offsetIn(content, place.key->eol)));
        return edit;
    }

    edit.grows = true;
    const std::string keyLine = std::string(key) + "=" + number + std::string(place.eol);
    // A line followed by a new one needs an ending even if it was the file's last.
    if (place.section) {
        const Line &after = place.lastKey ? *place.lastKey : *place.section;
        const std::size_t split = offsetIn(content, after.eol);
        out.append(content.substr(0, split));
        out.append(after.eol.empty() ? place.eol : after.eol);
        out.append(keyLine);
        out.append(content.substr(split + after.eol.size()));
        return edit;
    }
    out.append(content);
    if (place.lastLine && place.lastLine->eol.empty())
        out.append(place.eol);
    out.append("[").append(section).append("]").append(place.eol);
    out.append(keyLine);
    return edit;
}

// Names that would break the file's line structure if written.
bool writableName(std::string_view name, char forbidden)
{
    if (trimmed(name).empty())
        return false;
    for (char c : name) {
        if (c == '\n' || c == '\r' || c == forbidden)
            return false;
    }
    return true;
}

std::string temporaryName(const std::filesystem::path &target)
{
    static std::atomic<unsigned> counter { 0 };
    static const unsigned seed = std::random_device {}();
    return "." + target.filename().string() + "." + std::to_string(::getpid()) + "."
        + std::to_string(seed ^ counter.fetch_add(1)) + ".tmp";
}

// The process number in the name of a temporary file that temporaryName() made for the
// target, or nothing for any other name.
std::optional<pid_t> leftoverWriter(std::string_view name, std::string_view targetName)
{
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.size() <= 10
            && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::string prefix = "." + std::string(targetName) + ".";
    constexpr std::string_view suffix = ".tmp";
    if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix
        || name.substr(name.size() - suffix.size()) != suffix)
        return std::nullopt;
    name = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos || !digits(name.substr(0, dot))
        || !digits(name.substr(dot + 1)))
        return std::nullopt;
    const long long pid = std::stoll(std::string(name.substr(0, dot)));
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    return pid_t(pid);
}

bool processRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Whether a write into the file or the folder would go against its mode bits. The bits are
// asked for themselves too, since the system lets an administrator write whatever they say.
bool writeProtected(const std::filesystem::path &path, mode_t mode, int access)
{
    return (mode & 0222) == 0 || ::faccessat(AT_FDCWD, path.c_str(), access, AT_EACCESS) != 0;
}

// The target of a settings file that is a link, so that it stays a link; else the path.
std::filesystem::path resolvedTarget(const std::filesystem::path &path)
{
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
        if (!error)
            return resolved;
    }
    return path;
}

std::filesystem::path folderOf(const std::filesystem::path &file)
{
    std::filesystem::path directory = file.parent_path();
    return directory.empty() ? std::filesystem::path(".") : directory;
}

// The reason as a sentence for a message box: "Cannot replace the file: Permission denied."
// The system's words are left out where the reason already says all they would.
SettingsWriteResult failure(const std::filesystem::path &path, int error, std::string reason,
                            bool withSystemWords = true)
{
    const int code = error != 0 ? error : EIO;
    if (!reason.empty() && reason.front() >= 'a' && reason.front() <= 'z')
        reason.front() = static_cast<char>(reason.front() - 'a' + 'A');
    if (withSystemWords)
        reason = errorText(reason, code);
    return { code, path.string(), reason + "." };
}

// "20 MB", rounded to whole megabytes (the file is at least one when this is said).
std::string megabytesText(std::size_t bytes)
{
    constexpr std::size_t MB = 1024 * 1024;
    return std::to_string((bytes + MB / 2) / MB) + " MB";
}

} // namespace

std::string settingsFilePath(const std::string &startDirectory, int lane)
{
    const std::string name = lane == NoLane ? std::string(SettingsFileName)
                                            : laneFileName("KV330Settings", ".ini", lane);
    if (startDirectory.empty())
        return name;
    return startDirectory + "/" + name;
}

WorkingDirectory workingDirectory()
{
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::current_path(error);
    if (!error)
        return { directory.string(), false };
    // A removed folder has no path the system will give; its last name is still known here.
    WorkingDirectory missing { {}, true };
    std::string name = std::filesystem::read_symlink("/proc/self/cwd", error).string();
    constexpr std::string_view removedMark = " (deleted)";
    if (!error && name.size() > removedMark.size()
        && std::string_view(name).substr(name.size() - removedMark.size()) == removedMark) {
        name.resize(name.size() - removedMark.size());
        missing.path = name;
    }
    return missing;
}

std::optional<std::int32_t> parseSettingsInteger(std::string_view text)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;

    std::string_view hex;
    bool isHex = false;
    if (text.front() == '$') {
        hex = text.substr(1);
        isHex = true;
    } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        hex = text.substr(2);
        isHex = true;
    }
    if (isHex) {
        if (hex.empty() || hex.size() > 8)
            return std::nullopt;
        std::uint32_t pattern = 0;
        for (char c : hex) {
            const int digit = hexDigit(c);
            if (digit < 0)
                return std::nullopt;
            pattern = pattern * 16 + std::uint32_t(digit);
        }
        if (negative)
            pattern = 0u - pattern;
        return static_cast<std::int32_t>(pattern);
    }

    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

SettingsFile::SettingsFile(std::filesystem::path path)
    : m_path(std::move(path))
{
}

SettingsContents::SettingsContents(std::string content)
    : m_content(std::move(content))
{
}

std::int32_t SettingsContents::readInteger(std::string_view section, std::string_view key,
                                           std::int32_t defaultValue) const
{
    std::string_view lines = m_content;
    if (lines.substr(0, ByteOrderMark.size()) == ByteOrderMark)
        lines.remove_prefix(ByteOrderMark.size());
    const KeyPlace place = findKey(lines, section, key);
    if (!place.key)
        return defaultValue;
    const std::string_view text = place.key->text;
    return parseSettingsInteger(text.substr(text.find('=') + 1)).value_or(defaultValue);
}

SettingsContents SettingsFile::read() const
{
    std::string content;
    tellRead(m_path);
    if (!readWholeFile(m_path.string(), content).ok())
        return {};
    return SettingsContents(std::move(content));
}

std::int32_t SettingsFile::readInteger(std::string_view section, std::string_view key,
                                       std::int32_t defaultValue) const
{
    return read().readInteger(section, key, defaultValue);
}

void SettingsFile::tellRead(const std::filesystem::path &path) const
{
    if (m_readHook)
        m_readHook(path);
}

int SettingsFile::refusedBySeam(SettingsWriteStep step, const std::filesystem::path &path) const
{
    return m_stepHook ? m_stepHook(step, path) : 0;
}

SettingsWriteResult SettingsFile::writeInteger(std::string_view section, std::string_view key,
                                               std::int32_t value)
{
    const SettingsValue one { section, key, value };
    return writeIntegers({ &one, 1 });
}

SettingsWriteResult SettingsFile::writeIntegers(std::span<const SettingsValue> values)
{
    if (values.empty())
        return { 0, m_path.string(), {} };
    const std::filesystem::path target = resolvedTarget(m_path);
    for (const SettingsValue &value : values) {
        if (!writableName(value.section, ']') || !writableName(value.key, '='))
            return failure(m_path, EINVAL, "invalid section or key name");
    }

    std::string content;
    struct stat existing
    { };
    tellRead(target);
    const FileRead read = readWholeFile(target.string(), content, { .info = &existing });
    if (!read.ok() && !read.missing()) {
        // Rewriting a file whose contents could not be read would lose its other keys.
        return failure(m_path, read.error, "cannot read the existing file");
    }
    const bool exists = read.ok();
    if (exists && writeProtected(target, existing.st_mode, W_OK))
        return failure(m_path, EACCES, "the settings file is read-only", false);
    const std::filesystem::path directory = folderOf(target);
    struct stat folder
    { };
    if (::stat(directory.c_str(), &folder) != 0)
        return failure(m_path, errno, "cannot find the settings file's folder");
    if (writeProtected(directory, folder.st_mode, W_OK | X_OK))
        return failure(m_path, EACCES, "the settings file's folder is write-protected", false);

    // Each key edits the file as the one before it left it, so the whole is what writing
    // them one at a time would give; a key the file cannot take refuses them all.
    std::string updated = content;
    for (const SettingsValue &value : values) {
        Edit edit = edited(updated, value.section, value.key, value.value);
        if (edit.grows && updated.size() > SettingsGrowthLimit)
            return failure(
                m_path, EFBIG,
                "the file is too large to add to (" + megabytesText(updated.size()) + ")", false);
        updated = std::move(edit.content);
    }

    std::filesystem::path temporary;
    UniqueFd fd;
    int createError = 0;
    for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
        temporary = directory / temporaryName(target);
        createError = refusedBySeam(SettingsWriteStep::CreateTemporary, temporary);
        if (createError != 0)
            break;
        fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        createError = fd ? 0 : errno;
        if (createError != EEXIST)
            break;
    }
    // Rewriting the file in place instead could not survive a crash halfway: no fallback.
    if (!fd)
        return failure(m_path, createError, "cannot create a file beside the settings file");

    int writeError = writeAll(fd.get(), updated);
    if (exists) {
        // Same owner where allowed (it only differs when an administrator runs the program).
        if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            && ::fchown(fd.get(), existing.st_uid, existing.st_gid) != 0) {
            // Not allowed for an ordinary user: the file then belongs to whoever wrote it.
        }
        if (writeError == 0 && ::fchmod(fd.get(), existing.st_mode & 07777) != 0)
            writeError = errno;
    }
    if (writeError == 0 && ::fsync(fd.get()) != 0)
        writeError = errno;
    if (const int closeError = fd.close(); closeError != 0 && writeError == 0)
        writeError = closeError;
    if (writeError != 0) {
        ::unlink(temporary.c_str());
        return failure(m_path, writeError, "cannot write the new file");
    }

    if (const int interrupted = refusedBySeam(SettingsWriteStep::ReplaceFile, temporary))
        return failure(m_path, interrupted, "interrupted before replacing the file");
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        return failure(m_path, renameError, "cannot replace the file");
    }
    syncDirectory(directory);
    return { 0, m_path.string(), {} };
}

std::size_t SettingsFile::removeLeftoverTemporaries() const
{
    const std::filesystem::path target = resolvedTarget(m_path);
    const std::string targetName = target.filename().string();
    std::size_t removed = 0;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folderOf(target), error)) {
        const std::string name = entry.path().filename().string();
        const std::optional<pid_t> writer = leftoverWriter(name, targetName);
        // This process has written nothing yet when it cleans up; any other still running
        // may be in the middle of its write.
        if (!writer || (*writer != ::getpid() && processRuns(*writer)))
            continue;
        std::error_code typeError;
        if (!entry.is_regular_file(typeError) || entry.is_symlink(typeError))
            continue;
        if (::unlink(entry.path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace kv
