/*
 * Trims the given blank characters from both ends of a view without copying; an empty or all-blank
 * text gives an empty view.
 */
#include "base/text.h"

namespace kv {

std::string_view trimmed(std::string_view text, std::string_view blanks)
{
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

} // namespace kv
