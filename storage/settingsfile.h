// SettingsFile: the program's sections-and-keys settings file, read whole and written in one
// replacement of any number of keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kv {

// Name of the settings file inside the start directory.
inline constexpr std::string_view SettingsFileName = "KV330Settings.ini";

// A settings file larger than this is read as it is but never grows: its keys' values are
// still replaced, but no key or section is added to it.
inline constexpr std::size_t SettingsGrowthLimit = 1024 * 1024;

// The settings file's path: the start directory, "/" and the file name, joined as they are
// (a start directory of "/" gives "//KV330Settings.ini", which the system accepts). An empty
// start directory (one whose name is unknown) gives the file name alone. A lane keeps its
// own file beside it, "KV330Settings-lane3.ini", with its own window places.
std::string settingsFilePath(const std::string &startDirectory, int lane = 0);

// The process's working directory, the settings file's folder.
struct WorkingDirectory
{
    std::string path; // absolute; for a missing one, the name it had where the system tells it
    bool missing = false; // removed before it was asked for: nothing may be read or written there
};
WorkingDirectory workingDirectory();

// A whole number in one of the accepted forms, surrounded by optional blanks: an optional
// sign then decimal digits within the 32-bit signed range, or an optional sign then "$", "0x"
// or "0X" and one to eight hexadecimal digits taken as the 32-bit pattern. Anything else
// gives no value.
std::optional<std::int32_t> parseSettingsInteger(std::string_view text);

// A settings file's contents as read at one moment. Section and key names match regardless of
// ASCII letter case; only the first section of a name and the first key of a name in it count.
class SettingsContents final
{
public:
    SettingsContents() = default; // a missing or unreadable file
    explicit SettingsContents(std::string content);

    // The key's value, or defaultValue when the section or the key is missing, or the value
    // is empty or not an accepted whole number.
    std::int32_t readInteger(std::string_view section, std::string_view key,
                             std::int32_t defaultValue) const;

private:
    std::string m_content;
};

// One key and the value to store under it.
struct SettingsValue
{
    std::string_view section;
    std::string_view key;
    std::int32_t value;
};

// Outcome of a write: success, or the refused step with its errno and the file's path.
struct SettingsWriteResult
{
    int errorNumber = 0;
    std::string path;
    // Why, as one sentence for a message box ("The file is too large to add to (20 MB)."):
    // the step that failed and the system's words where they add to it; empty on success.
    std::string reason;

    bool ok() const { return errorNumber == 0; }
};

// Steps of a write that a test seam can refuse.
enum class SettingsWriteStep {
    CreateTemporary, // a new file beside the settings file (argument: that file's path)
    ReplaceFile, // the complete, synced new file takes the settings file's name (argument: it)
};

// One settings file at a fixed path. The file is not held open between calls. Names match as
// in SettingsContents. Not thread-safe; used from the window thread.
class SettingsFile final
{
public:
    explicit SettingsFile(std::filesystem::path path);

    const std::filesystem::path &path() const { return m_path; }

    // The file's contents, read once; empty when the file is missing or unreadable. Never
    // changes the file.
    SettingsContents read() const;

    // One key read from the file as it is now: read().readInteger(...).
    std::int32_t readInteger(std::string_view section, std::string_view key,
                             std::int32_t defaultValue) const;

    // Stores the value as decimal text at once: replaces the first occurrence of the key in
    // place, or adds the key after the last key of its section, or appends the section at the
    // end of the file (creating the file when missing). Every other byte of the file is kept,
    // a leading UTF-8 byte order mark and the file's line ends (LF, CR LF or CR) included.
    // The new contents are written to a temporary file beside the settings file, synced and
    // renamed over it, so an interrupted write leaves the old file whole. The file's
    // permission bits are kept.
    // Refused, with nothing written: EACCES for a settings file or a folder without write
    // permission (their mode bits are respected even by a user the system would let through);
    // EFBIG for adding a key or section to a file over SettingsGrowthLimit; EINVAL for names
    // that are blank or would break the file's lines (line breaks, ']' in a section, '=' in a
    // key) and for anything but a regular file in the file's place. An existing file that
    // cannot be read is never replaced.
    SettingsWriteResult writeInteger(std::string_view section, std::string_view key,
                                     std::int32_t value);

    // Stores the values in one replacement of the file, as one writeInteger after the other
    // would leave it (keys added in the order given, the growth limit applied to the file as
    // each key finds it), but all of them or none: any refusal, for any key or step, leaves
    // the file as it was. Refused for the reasons writeInteger gives.
    SettingsWriteResult writeIntegers(std::span<const SettingsValue> values);

    // Removes the temporary files that interrupted writes of this settings file left beside
    // it, except those of a process still running. Other files are never touched. Returns how
    // many were removed.
    std::size_t removeLeftoverTemporaries() const;

    // Test seam, called before each step with the path that step acts on. A non-zero return
    // fails that step with that errno as if the system had refused it. Failing ReplaceFile
    // stops the write where a process killed at that moment would stop: the temporary file
    // stays behind and the settings file is untouched.
    using StepHook = std::function<int(SettingsWriteStep step, const std::filesystem::path &)>;
    void setStepHook(StepHook hook) { m_stepHook = std::move(hook); }

    // Test seam, called each time the file's contents are read (by read(), readInteger() and
    // before each write), with the path read.
    using ReadHook = std::function<void(const std::filesystem::path &)>;
    void setReadHook(ReadHook hook) { m_readHook = std::move(hook); }

private:
    void tellRead(const std::filesystem::path &path) const;
    int refusedBySeam(SettingsWriteStep step, const std::filesystem::path &path) const;

    std::filesystem::path m_path;
    StepHook m_stepHook;
    ReadHook m_readHook;
};

} // namespace kv
