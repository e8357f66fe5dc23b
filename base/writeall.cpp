// Writing a whole buffer.
#include "base/writeall.h"

#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace kv {

int writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t done = ::write(fd, data.data(), data.size());
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return errno;
        if (done == 0)
            return ENOSPC; // nothing taken: no progress would ever come
        data.remove_prefix(static_cast<std::size_t>(done));
    }
    return 0;
}

} // namespace kv
