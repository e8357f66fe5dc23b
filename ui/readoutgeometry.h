// The readout window's remembered outer geometry, kept by the main window for the
// settings file.
#pragma once

#include <cstdint>

namespace kv {

// The readout window's outer size limits, in screen pixels.
inline constexpr std::int32_t ReadoutMinimumSide = 200;
inline constexpr std::int32_t ReadoutMaximumWidth = 2400;
inline constexpr std::int32_t ReadoutMaximumHeight = 1600;

// Screen pixels. Width and height are kept within the limits above by every layout of the
// readout; left and top are never limited.
struct ReadoutGeometry
{
    std::int32_t DisplayLeft = 0;
    std::int32_t DisplayTop = 0;
    std::int32_t DisplayWidth = 400;
    std::int32_t DisplayHeight = 300;
};

} // namespace kv
