// Where the controller socket lives, shared by the library and the simulator.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace kv {

// Environment variable that overrides the socket path.
inline constexpr const char *SocketEnvironmentVariable = "KV330_SOCKET";

// override when non-empty; otherwise <runtimeDir>/kv330.sock when runtimeDir is
// non-empty; otherwise /tmp/kv330-<uid>.sock. Null pointers count as empty.
std::string resolveSocketPath(const char *override, const char *runtimeDir, uid_t uid);

// The same from this process's environment (KV330_SOCKET, XDG_RUNTIME_DIR) and user.
std::string defaultSocketPath();

// The longest path a local socket address holds, in bytes.
std::size_t maxSocketPathLength();

} // namespace kv
