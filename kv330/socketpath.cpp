// Where the controller socket lives.
#include "kv330/socketpath.h"

#include "base/errortext.h"
#include "base/lane.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kv {

SocketLocation resolveSocketLocation(const char *override, const char *runtimeDir, uid_t uid,
                                     int lane)
{
    // A non-empty override is returned as it stands, whatever the lane, and has no private folder
    // to check.
    if (override && *override)
        return { override, {} };
    const std::string name = laneFileName("kv330", ".sock", lane);
    // A slash is added only when missing, so "/run/x" and "/run/x/" both give "/run/x/" followed
    // by the lane's file name.
    if (runtimeDir && *runtimeDir) {
        std::string path = runtimeDir;
        if (path.back() != '/')
            path += '/';
        return { path + name, {} };
    }
    // Without either, the socket goes in a per-user folder under /tmp, and that folder is returned
    // too so callers run checkPrivateDirectory on it before each use.
    const std::string directory = "/tmp/kv330-" + std::to_string(uid);
    return { directory + "/" + name, directory };
}

SocketLocation defaultSocketLocation() { return defaultSocketLocation(laneFromEnvironment()); }

SocketLocation defaultSocketLocation(int lane)
{
    // Unset variables come back as null, which resolveSocketLocation treats as empty.
    return resolveSocketLocation(std::getenv(SocketEnvironmentVariable),
                                 std::getenv("XDG_RUNTIME_DIR"), getuid(), lane);
}

std::string defaultSocketPath() { return defaultSocketLocation().path; }

std::optional<std::string> checkPrivateDirectory(const std::string &directory, uid_t owner,
                                                 bool create)
{
    struct stat info
    { };
    // lstat, not stat, so a symbolic link at the path is seen as a link rather than followed to
    // whatever it names.
    if (lstat(directory.c_str(), &info) != 0) {
        if (errno != ENOENT || !create)
            return errorText("cannot examine the socket folder " + directory, errno);
        // EEXIST is accepted because another process may have made it between the lstat and here;
        // the checks below judge whatever folder is there.
        if (mkdir(directory.c_str(), S_IRWXU) != 0 && errno != EEXIST)
            return errorText("cannot create the socket folder " + directory, errno);
        // The umask may have taken bits away; the folder is ours, so setting them is safe.
        // Then examined as any folder found there, in case another one won the race.
        if (lstat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == owner
            && (info.st_mode & 07777) != S_IRWXU)
            chmod(directory.c_str(), S_IRWXU);
        if (lstat(directory.c_str(), &info) != 0)
            return errorText("cannot examine the socket folder " + directory, errno);
    }
    if (S_ISLNK(info.st_mode))
        return "the socket folder " + directory
            + " is a symbolic link, not a folder; remove it so the program can make its own";
    if (!S_ISDIR(info.st_mode))
        return "the socket folder " + directory
            + " is not a folder; remove it so the program "
              "can make its own";
    if (info.st_uid != owner)
        return "the socket folder " + directory + " belongs to another user (uid "
            + std::to_string(info.st_uid) + "); it must be yours alone";
    // The mask 07777 keeps the set-id and sticky bits, so 1700 is refused here just as 0755 is.
    if ((info.st_mode & 07777) != S_IRWXU) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return "the socket folder " + directory + " has mode " + mode
            + " but must be 0700 (yours alone): chmod 700 " + directory;
    }
    return std::nullopt;
}

// On Linux sun_path is 108 bytes, so this gives 107.
std::size_t maxSocketPathLength()
{
    // sun_path needs room for its terminating zero.
    return sizeof(sockaddr_un {}.sun_path) - 1;
}

} // namespace kv
