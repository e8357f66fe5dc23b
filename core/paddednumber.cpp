// Whole numbers with leading zeros.
#include "core/paddednumber.h"

#include <charconv>

namespace kv {

// The length counts a minus sign, so only non-negative values are padded: 7 at width 3 has length
// 1, gets two zeros, and reads "007".
void appendPadded(std::string &out, int value, int width)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const auto length = static_cast<int>(result.ptr - buffer);
    if (value >= 0 && length < width)
        out.append(static_cast<std::size_t>(width - length), '0');
    out.append(buffer, result.ptr);
}

} // namespace kv
