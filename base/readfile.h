// Reading a whole regular file, the one way the program does it.
#pragma once

#include <cerrno>
#include <cstddef>
#include <limits>
#include <string>
#include <sys/stat.h>

#include "base/uniquefd.h"

namespace kv {

// How a file is read. The open never blocks: a pipe or device in a file's place must not
// hang the program.
struct ReadFileOptions final
{
    // More bytes than this, by the file's size or by what reading finds, is EFBIG.
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    // False: a symbolic link in the file's place is refused (ELOOP).
    bool followLinks = true;
    // When set, receives the file's status once it is known to be a regular file.
    struct stat *info = nullptr;
};

// What reading came to: error 0 when the whole file was read, else the errno of the step
// that failed. A folder is EISDIR and anything else that is not a regular file EINVAL, both
// at Examine.
struct FileRead final
{
    enum class Step { Open, Examine, Read };

    int error = 0;
    Step step = Step::Open;

    bool ok() const { return error == 0; }
    // The file is not there at all.
    bool missing() const { return step == Step::Open && error == ENOENT; }
};

// Opens the regular file at path for reading, as readWholeFile does (its limit is checked
// against the file's size); an invalid descriptor when it fails, with `result` saying why.
UniqueFd openRegularFile(const std::string &path, FileRead &result,
                         const ReadFileOptions &options = {});

// Reads the whole of the regular file at path into text (cleared first; unchanged in
// meaning when reading fails). A file that grows while it is read is read to its end.
FileRead readWholeFile(const std::string &path, std::string &text,
                       const ReadFileOptions &options = {});

} // namespace kv
