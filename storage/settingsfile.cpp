// SettingsFile: parsing and byte-preserving editing of the sections-and-keys file, and its
// crash-safe replacement on disk.
#include "storage/settingsfile.h"

#include "core/errortext.h"
#include "device/uniquefd.h"
#include "storage/directorysync.h"

#include <atomic>
#include <cerrno>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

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

// One line of the file; eol is "\n", "\r\n" or empty for a last line without an ending.
struct Line
{
    std::string_view text;
    std::string_view eol;
};

std::vector<Line> splitLines(std::string_view content)
{
    std::vector<Line> lines;
    while (!content.empty()) {
        const std::size_t newline = content.find('\n');
        if (newline == std::string_view::npos) {
            lines.push_back({ content, {} });
            break;
        }
        std::size_t textEnd = newline;
        if (textEnd > 0 && content[textEnd - 1] == '\r')
            --textEnd;
        lines.push_back(
            { content.substr(0, textEnd), content.substr(textEnd, newline + 1 - textEnd) });
        content.remove_prefix(newline + 1);
    }
    return lines;
}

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

// Where a key stands in the file: indices into the lines, or npos.
struct KeyPlace
{
    static constexpr std::size_t none = std::size_t(-1);
    std::size_t section = none; // the first section line of the name
    std::size_t key = none; // the first line of the key in that section
    std::size_t lastKey = none; // the section's last key line
};

KeyPlace findKey(const std::vector<Line> &lines, std::string_view section, std::string_view key)
{
    KeyPlace place;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines[i].text)) {
            if (place.section != KeyPlace::none)
                break; // the first section of the name has ended
            if (sameName(*name, section))
                place.section = i;
            continue;
        }
        if (place.section == KeyPlace::none)
            continue;
        if (const auto name = keyName(lines[i].text)) {
            place.lastKey = i;
            if (place.key == KeyPlace::none && sameName(*name, key))
                place.key = i;
        }
    }
    return place;
}

std::string_view lineEndingOf(const std::vector<Line> &lines)
{
    for (const Line &line : lines) {
        if (!line.eol.empty())
            return line.eol;
    }
    return "\n";
}

std::string edited(std::string_view content, std::string_view section, std::string_view key,
                   std::int32_t value)
{
    const std::vector<Line> lines = splitLines(content);
    const std::string_view eol = lineEndingOf(lines);
    const std::string number = std::to_string(value);
    const KeyPlace place = findKey(lines, section, key);

    std::string out;
    out.reserve(content.size() + section.size() + key.size() + number.size() + 8);
    auto appendLine = [&](std::string_view text, std::string_view ending) {
        out.append(text);
        out.append(ending);
    };
    // A line followed by a new one needs an ending even if the file's last line had none.
    auto endingBeforeNew = [&](const Line &line) { return line.eol.empty() ? eol : line.eol; };

    if (place.section == KeyPlace::none) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const bool last = i + 1 == lines.size();
            appendLine(lines[i].text, last ? endingBeforeNew(lines[i]) : lines[i].eol);
        }
        out.append("[").append(section).append("]").append(eol);
        out.append(key).append("=").append(number).append(eol);
        return out;
    }

    const std::size_t insertAfter = place.lastKey != KeyPlace::none ? place.lastKey : place.section;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line &line = lines[i];
        if (i == place.key) {
            // Keep the key's spelling and the spacing up to the value; replace the value only.
            std::size_t valueStart = line.text.find('=') + 1;
            while (valueStart < line.text.size() && isBlank(line.text[valueStart]))
                ++valueStart;
            appendLine(line.text.substr(0, valueStart), {});
            appendLine(number, line.eol);
        } else if (place.key == KeyPlace::none && i == insertAfter) {
            appendLine(line.text, endingBeforeNew(line));
            out.append(key).append("=").append(number).append(eol);
        } else {
            appendLine(line.text, line.eol);
        }
    }
    return out;
}

enum class ReadStatus { Read, Missing, Failed };

ReadStatus readWholeFile(const std::filesystem::path &path, std::string &content, int &error,
                         struct stat *info = nullptr)
{
    // Non-blocking open: a pipe in the file's place must not hang the program.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        error = errno;
        return error == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
    }
    struct stat status
    { };
    if (::fstat(fd.get(), &status) != 0) {
        error = errno;
        return ReadStatus::Failed;
    }
    if (!S_ISREG(status.st_mode)) {
        error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return ReadStatus::Failed;
    }
    if (info)
        *info = status;
    content.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return ReadStatus::Failed;
        }
        content.append(buffer, std::size_t(got));
    }
    return ReadStatus::Read;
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

// Returns 0 or the errno of the failed call.
int writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t done = ::write(fd, data.data(), data.size());
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data.remove_prefix(std::size_t(done));
    }
    return 0;
}

std::string temporaryName(const std::filesystem::path &target)
{
    static std::atomic<unsigned> counter { 0 };
    static const unsigned seed = std::random_device {}();
    return "." + target.filename().string() + "." + std::to_string(::getpid()) + "."
        + std::to_string(seed ^ counter.fetch_add(1)) + ".tmp";
}

SettingsWriteResult failure(const std::filesystem::path &path, int error, std::string reason)
{
    const int code = error != 0 ? error : EIO;
    return { code, path.string(), errorText(reason, code) };
}

} // namespace

std::string settingsFilePath(const std::string &startDirectory)
{
    return startDirectory + "/" + std::string(SettingsFileName);
}

std::string currentDirectory()
{
    std::error_code error;
    std::filesystem::path directory = std::filesystem::current_path(error);
    return error ? std::string() : directory.string();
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

std::int32_t SettingsFile::readInteger(std::string_view section, std::string_view key,
                                       std::int32_t defaultValue) const
{
    std::string content;
    int error = 0;
    if (readWholeFile(m_path, content, error) != ReadStatus::Read)
        return defaultValue;
    const std::vector<Line> lines = splitLines(content);
    const KeyPlace place = findKey(lines, section, key);
    if (place.key == KeyPlace::none)
        return defaultValue;
    const std::string_view text = lines[place.key].text;
    return parseSettingsInteger(text.substr(text.find('=') + 1)).value_or(defaultValue);
}

int SettingsFile::refusedBySeam(SettingsWriteStep step, const std::filesystem::path &path) const
{
    return m_stepHook ? m_stepHook(step, path) : 0;
}

SettingsWriteResult SettingsFile::writeInteger(std::string_view section, std::string_view key,
                                               std::int32_t value)
{
    // A settings file that is a link keeps being a link: the file it points to is replaced.
    std::filesystem::path target = m_path;
    std::error_code linkError;
    if (std::filesystem::is_symlink(m_path, linkError)) {
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(m_path, linkError);
        if (!linkError)
            target = resolved;
    }

    if (!writableName(section, ']') || !writableName(key, '='))
        return failure(m_path, EINVAL, "invalid section or key name");

    std::string content;
    int error = 0;
    struct stat existing
    { };
    const ReadStatus status = readWholeFile(target, content, error, &existing);
    if (status == ReadStatus::Failed) {
        // Rewriting a file whose contents could not be read would lose its other keys.
        return failure(m_path, error, "cannot read the existing file");
    }
    const bool exists = status == ReadStatus::Read;
    const std::string updated = edited(content, section, key, value);

    std::filesystem::path directory = target.parent_path();
    if (directory.empty())
        directory = ".";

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

    if (!fd) {
        // Only a directory that refuses new files is worked around; any other failure (a full
        // disk, say) would as likely break a rewrite in place.
        const bool refused = createError == EACCES || createError == EPERM;
        if (!exists || !refused)
            return failure(m_path, createError, "cannot create a file beside the settings file");
        // The file itself may still be writable. Space is reserved first, then the file is
        // written from the start and cut to length, so it is never empty on the way.
        int inPlaceError = refusedBySeam(SettingsWriteStep::WriteInPlace, target);
        if (inPlaceError != 0)
            return failure(m_path, inPlaceError, "cannot write the file");
        UniqueFd inPlace(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
        if (!inPlace)
            return failure(m_path, errno, "cannot write the file");
        if (off_t(updated.size()) > existing.st_size) {
            inPlaceError = ::posix_fallocate(inPlace.get(), 0, off_t(updated.size()));
            if (inPlaceError == EINVAL || inPlaceError == EOPNOTSUPP)
                inPlaceError = 0; // the file system cannot reserve; write and hope
        }
        if (inPlaceError == 0)
            inPlaceError = writeAll(inPlace.get(), updated);
        if (inPlaceError == 0 && ::ftruncate(inPlace.get(), off_t(updated.size())) != 0)
            inPlaceError = errno;
        if (inPlaceError == 0 && ::fsync(inPlace.get()) != 0)
            inPlaceError = errno;
        if (const int closeError = inPlace.close(); closeError != 0 && inPlaceError == 0)
            inPlaceError = closeError;
        if (inPlaceError != 0)
            return failure(m_path, inPlaceError, "cannot write the file");
        return { 0, m_path.string(), {} };
    }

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

} // namespace kv
