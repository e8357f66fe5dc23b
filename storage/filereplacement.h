// Writing a file so that a failure never costs the file that was there: the new contents go
// to a temporary file beside the target, are synced, and only then take the target's name.
#pragma once

#include "base/uniquefd.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kv {

// What a write does to a file already at the target's name.
enum class ExistingFile {
    Replace, // the new file takes its place
    Keep, // the write fails with EEXIST and the file stays as it is
};

// Steps of a write that a test seam can refuse.
enum class FileWriteStep {
    CreateTemporary,
    Write, // each chunk written to the temporary file
    Sync, // the temporary file's data to the disk
    Rename, // the temporary file takes the target's name
};

// One write of one file. open(), write() as often as needed, then commit(). Until commit()
// succeeds the target is untouched; a failure at any step removes the temporary file and
// nothing else. A target that exists but is not a regular file (a device, a pipe, a socket,
// a folder) is refused at open() and never removed or replaced. A target that is a symbolic
// link stays a link: the file it points to is the one written, its temporary file beside it.
// An existing file keeps its permission bits (and its owner, where the system allows).
class FileReplacement final
{
public:
    explicit FileReplacement(std::string path, ExistingFile existing = ExistingFile::Replace);
    ~FileReplacement(); // removes the temporary file unless committed
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    // Test seam, asked before each step: a non-zero return fails that step with that errno
    // as if the system had refused it. Set it before open().
    using StepHook = std::function<int(FileWriteStep step)>;
    void setStepHook(StepHook hook) { m_stepHook = std::move(hook); }

    bool open();
    // Appends to the temporary file; false once any step has failed (later calls do nothing).
    bool write(std::string_view data);
    // Syncs the temporary file, gives it the target's name and syncs the folder.
    bool commit();

    bool failed() const { return m_errorNumber != 0; }
    int errorNumber() const { return m_errorNumber; }
    // The reason in one line, naming the path the caller gave: "<path>: <reason>".
    const std::string &error() const { return m_error; }
    const std::string &path() const { return m_path; }
    // The file actually written: the path, or where its link points.
    const std::string &target() const { return m_target; }
    // The temporary file while it exists; empty before open() and after commit or failure.
    const std::string &temporaryPath() const { return m_temporary; }

private:
    bool fail(int error, std::string_view what = {});
    int refusedBySeam(FileWriteStep step) const { return m_stepHook ? m_stepHook(step) : 0; }
    void removeTemporary();

    std::string m_path;
    std::string m_target;
    std::string m_temporary;
    ExistingFile m_existing;
    StepHook m_stepHook;
    UniqueFd m_fd;
    bool m_exists = false;
    unsigned m_mode = 0;
    unsigned m_owner = 0;
    unsigned m_group = 0;
    int m_errorNumber = 0;
    std::string m_error;
};

// The whole contents at once; the one-line reason, or empty on success.
std::string replaceFileContents(const std::string &path, std::string_view contents,
                                ExistingFile existing = ExistingFile::Replace);

} // namespace kv
