// Writing every byte of a buffer to a descriptor, the one way the program does it.
#pragma once

#include <string_view>

namespace kv {

// Writes all of `data` to `fd`, going on after short writes and interruptions. Returns 0, or
// the errno of the write that failed (ENOSPC when the system took nothing).
int writeAll(int fd, std::string_view data);

} // namespace kv
