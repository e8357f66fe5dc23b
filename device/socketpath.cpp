// Where the controller socket lives.
#include "device/socketpath.h"

#include <cstdlib>
#include <sys/un.h>
#include <unistd.h>

namespace kv {

std::string resolveSocketPath(const char *override, const char *runtimeDir, uid_t uid)
{
    // A non-empty override is used as it stands, with no check of its length or folder.
    if (override && *override)
        return override;
    if (runtimeDir && *runtimeDir) {
        std::string path = runtimeDir;
        // A separator is added only when missing, so "/run/x/" and "/run/x" both give
        // "/run/x/kv330.sock".
        if (path.back() != '/')
            path += '/';
        return path + "kv330.sock";
    }
    // This is a per-user name: uid 1000 gives "/tmp/kv330-1000.sock".
    return "/tmp/kv330-" + std::to_string(uid) + ".sock";
}

std::string defaultSocketPath()
{
    return resolveSocketPath(std::getenv(SocketEnvironmentVariable), std::getenv("XDG_RUNTIME_DIR"),
                             getuid());
}

std::size_t maxSocketPathLength()
{
    // sun_path needs room for its terminating zero.
    return sizeof(sockaddr_un {}.sun_path) - 1;
}

} // namespace kv
