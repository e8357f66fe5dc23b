// The readout window's remembered outer geometry, kept by the main window for the
// settings file.
#pragma once

#include "ui/placement/windowsettings.h"

#include <cstdint>

namespace kv {

// Screen pixels, starting at the settings' defaults. Width and height are kept within their
// settings' limits by every layout of the readout; left and top are never limited.
struct ReadoutGeometry
{
    std::int32_t DisplayLeft = windowSettingKey(WindowSetting::ReadoutLeft).defaultValue;
    std::int32_t DisplayTop = windowSettingKey(WindowSetting::ReadoutTop).defaultValue;
    std::int32_t DisplayWidth = windowSettingKey(WindowSetting::ReadoutWidth).defaultValue;
    std::int32_t DisplayHeight = windowSettingKey(WindowSetting::ReadoutHeight).defaultValue;
};

} // namespace kv
