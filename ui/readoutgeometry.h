// The readout window's remembered outer geometry, kept by the main window for the
// settings file.
#pragma once

#include <cstdint>

namespace kv {

// Screen pixels. Width and height are kept within 200..2400 and 200..1600 by every
// layout of the readout; left and top are never limited.
struct ReadoutGeometry
{
    std::int32_t DisplayLeft = 0;
    std::int32_t DisplayTop = 0;
    std::int32_t DisplayWidth = 400;
    std::int32_t DisplayHeight = 300;
};

} // namespace kv
