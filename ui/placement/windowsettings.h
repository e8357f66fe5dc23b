// The eight values the settings file keeps for the main window and the readout, declared
// once: where each is stored, its default and its range.
#pragma once

#include "storage/settingsfile.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kv {

// In the order they are read and written, which is the order a new file holds them in.
enum class WindowSetting : std::size_t {
    MainLeft, // the main window's outer left edge
    MainTop,
    Input1Type,
    Input2Type,
    ReadoutLeft, // the readout's outer frame: DisplayLeft .. DisplayHeight
    ReadoutTop,
    ReadoutWidth,
    ReadoutHeight,
};
inline constexpr std::size_t WindowSettingCount = 8;

// How a value is kept in range.
enum class SettingRange {
    // Used as read: an input type outside 0..3 selects no rule, and a readout placed off every
    // screen stays there.
    AsStored,
    // Read as 0 when beyond the primary screen's width (or height); equal and negative values
    // stay.
    OnScreenWidth,
    OnScreenHeight,
    // Read as stored; the readout's layout holds it within minimum..maximum.
    Limited,
};

struct WindowSettingKey
{
    std::string_view section;
    std::string_view key;
    std::int32_t defaultValue;
    SettingRange range;
    std::int32_t minimum = 0; // of a Limited value
    std::int32_t maximum = 0;
};

inline constexpr std::array<WindowSettingKey, WindowSettingCount> WindowSettingKeys { {
    { "Form", "Left", 0, SettingRange::OnScreenWidth },
    { "Form", "Top", 0, SettingRange::OnScreenHeight },
    { "Input1", "Type", 0, SettingRange::AsStored },
    { "Input2", "Type", 0, SettingRange::AsStored },
    { "Display", "SLeft", 0, SettingRange::AsStored },
    { "Display", "STop", 0, SettingRange::AsStored },
    { "Display", "SWidth", 400, SettingRange::Limited, 200, 2400 },
    { "Display", "SHeight", 300, SettingRange::Limited, 200, 1600 },
} };

constexpr const WindowSettingKey &windowSettingKey(WindowSetting setting)
{
    return WindowSettingKeys[static_cast<std::size_t>(setting)];
}

// A Limited value held within its range; any other value as it is.
constexpr std::int32_t limitedWindowSetting(WindowSetting setting, std::int32_t value)
{
    const WindowSettingKey &key = windowSettingKey(setting);
    return key.range == SettingRange::Limited ? std::clamp(value, key.minimum, key.maximum) : value;
}

// The eight values, each its default until set.
class WindowSettings final
{
public:
    WindowSettings();

    std::int32_t operator[](WindowSetting setting) const
    {
        return m_values[static_cast<std::size_t>(setting)];
    }
    std::int32_t &operator[](WindowSetting setting)
    {
        return m_values[static_cast<std::size_t>(setting)];
    }

private:
    std::array<std::int32_t, WindowSettingCount> m_values;
};

// The values from one reading of the file: each key's value or, where it has none, its
// default; a position beyond the primary screen of the given size read as 0.
WindowSettings readWindowSettings(const SettingsContents &contents, int screenWidth,
                                  int screenHeight);

// All eight keys, in the table's order, in one replacement of the file: all written or none.
SettingsWriteResult writeWindowSettings(SettingsFile &file, const WindowSettings &values);

} // namespace kv
