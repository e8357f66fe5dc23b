#include "base/readfile.h"

#include "base/uniquefd.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace kv {

namespace {

FileRead failed(FileRead::Step step, int error) { return FileRead { error, step }; }

} // namespace

FileRead readWholeFile(const std::string &path, std::string &text, const ReadFileOptions &options)
{
    text.clear();
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (options.followLinks ? 0 : O_NOFOLLOW);
    const UniqueFd fd(::open(path.c_str(), flags));
    if (!fd)
        return failed(FileRead::Step::Open, errno);
    struct stat status
    { };
    if (::fstat(fd.get(), &status) != 0)
        return failed(FileRead::Step::Examine, errno);
    if (!S_ISREG(status.st_mode))
        return failed(FileRead::Step::Examine, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size > options.limit)
        return failed(FileRead::Step::Examine, EFBIG);
    if (options.info)
        *options.info = status;
    // One read for the size the file has, then on in steps should it have grown.
    text.resize(size);
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) {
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
