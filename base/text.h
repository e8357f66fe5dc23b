// Small text helpers that several layers share.
#pragma once

#include <string_view>

namespace kv {

// Spaces and tabs: what a line of the program's files may be padded with.
inline constexpr std::string_view Blanks = " \t";

// text without the characters of `blanks` at either end.
std::string_view trimmed(std::string_view text, std::string_view blanks = Blanks);

} // namespace kv
