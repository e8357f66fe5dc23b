// Whole numbers with leading zeros, as the time texts and the journal's dates need them.
#pragma once

#include <string>

namespace kv {

// Appends value in decimal, with leading zeros up to width digits ("07" for 7 at width 2;
// longer values are not cut). A negative value, which no clock field holds, is appended
// as it is, unpadded.
void appendPadded(std::string &out, int value, int width);

} // namespace kv
