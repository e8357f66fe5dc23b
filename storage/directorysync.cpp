// Making a directory's entries survive a power cut.
#include "storage/directorysync.h"

#include "base/uniquefd.h"

#include <fcntl.h>
#include <unistd.h>

namespace kv {

void syncDirectory(const std::filesystem::path &directory)
{
    const UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        ::fsync(fd.get());
}

} // namespace kv
