// Making a directory's entries (a new or renamed file's name) survive a power cut.
#pragma once

#include <filesystem>

namespace kv {

// Flushes the directory's entries to the disk. Best effort: a directory that cannot be
// opened or synced is left as it is, since the file's own data is already safe.
void syncDirectory(const std::filesystem::path &directory);

} // namespace kv
