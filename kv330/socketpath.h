// Where the controller socket lives, shared by the library and the simulator.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace kv {

// Environment variable that overrides the socket path.
inline constexpr const char *SocketEnvironmentVariable = "KV330_SOCKET";

struct SocketLocation
{
    std::string path;
    // Set when the socket lives in the user's private folder in /tmp (/tmp/kv330-<uid>),
    // which must be checked on every use: other users can create files in /tmp.
    std::string privateDirectory;
};

// override when non-empty; otherwise <runtimeDir>/kv330.sock when runtimeDir is
// non-empty; otherwise /tmp/kv330-<uid>/kv330.sock in the private folder
// /tmp/kv330-<uid>. Null pointers count as empty. A lane's socket is named for it,
// "kv330-lane3.sock", in the same folder; the override is taken as it is.
SocketLocation resolveSocketLocation(const char *override, const char *runtimeDir, uid_t uid,
                                     int lane = 0);

// The same from this process's environment (KV330_SOCKET, XDG_RUNTIME_DIR, KV330_LANE) and
// user.
SocketLocation defaultSocketLocation();

// The same for the lane given (NoLane: the socket without a lane), whatever KV330_LANE says.
SocketLocation defaultSocketLocation(int lane);

// Just the path of defaultSocketLocation().
std::string defaultSocketPath();

// Checks that directory is a real folder (not a symbolic link) owned by owner with mode
// 0700, so nobody else can put, replace or remove a socket in it. With create, a missing
// folder is made so first. Empty result when it is fine, else the reason in plain words.
std::optional<std::string> checkPrivateDirectory(const std::string &directory, uid_t owner,
                                                 bool create);

// The longest path a local socket address holds, in bytes.
std::size_t maxSocketPathLength();

} // namespace kv
