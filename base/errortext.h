// The system's words for an errno value, as every diagnostic and message states it.
#pragma once

#include <string>
#include <system_error>

namespace kv {

// "No such file or directory" for ENOENT.
inline std::string errorText(int error) { return std::generic_category().message(error); }

// "what: " and the system's words.
inline std::string errorText(const std::string &what, int error)
{
    return what + ": " + errorText(error);
}

} // namespace kv
