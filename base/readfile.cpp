/*
 * Opens a path as a regular file without blocking and reads all of it, giving any failure as a
 * FileRead with the failing step and its errno. openRegularFile opens the file, checks that it is
 * a regular file and checks its size against the limit. readWholeFile calls it, then reads into
 * the string in growing steps until end of file, so a file that grew after fstat is still read
 * whole, within the limit.
 */
#include "base/readfile.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace kv {

namespace {

FileRead failed(FileRead::Step step, int error) { return FileRead { error, step }; }

} // namespace

UniqueFd openRegularFile(const std::string &path, FileRead &result, const ReadFileOptions &options)
{
    result = {};
    // O_NONBLOCK keeps a FIFO in the file's place from hanging the open, and O_NOFOLLOW makes a
    // symbolic link fail at Open.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (options.followLinks ? 0 : O_NOFOLLOW);
    UniqueFd fd(::open(path.c_str(), flags));
    if (!fd) {
        result = failed(FileRead::Step::Open, errno);
        return fd;
    }
    struct stat status
    { };
    if (::fstat(fd.get(), &status) != 0)
        result = failed(FileRead::Step::Examine, errno);
    else if (!S_ISREG(status.st_mode))
        result = failed(FileRead::Step::Examine, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    else if (static_cast<std::size_t>(status.st_size) > options.limit)
        result = failed(FileRead::Step::Examine, EFBIG);
    // The empty UniqueFd returned here closes the descriptor opened above, so an invalid
    // descriptor always goes with a failed result.
    if (!result.ok())
        return {};
    if (options.info)
        *options.info = status;
    return fd;
}

FileRead readWholeFile(const std::string &path, std::string &text, const ReadFileOptions &options)
{
    text.clear();
    struct stat status
    { };
    ReadFileOptions opening = options;
    opening.info = &status;
    FileRead opened;
    const UniqueFd fd = openRegularFile(path, opened, opening);
    if (!fd)
        return opened;
    if (options.info)
        *options.info = status;
    const auto size = static_cast<std::size_t>(status.st_size);
    // One read for the size the file has, then on in steps should it have grown.
    text.resize(size);
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            // Example: with a limit of 10 and a 10-byte file, got reaches 10 and one more read
            // returns 0, which ends cleanly; if that read returns a byte, the result is EFBIG.
            if (got >= options.limit) {
                // At the limit: one more byte tells a file that grew past it.
                char extra = 0;
                ssize_t n = 0;
                do {
                    n = ::read(fd.get(), &extra, 1);
                } while (n < 0 && errno == EINTR);
                if (n < 0)
                    return failed(FileRead::Step::Read, errno);
                if (n > 0)
                    return failed(FileRead::Step::Read, EFBIG);
                break;
            }
            // The buffer grows 64 KiB at a time but never past the limit.
            text.resize(std::min(options.limit, got + 64 * 1024));
        }
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(FileRead::Step::Read, errno);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return {};
}

} // namespace kv
