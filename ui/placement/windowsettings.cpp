// The window settings read from and written to the settings file, a whole file at a time.
#include "ui/placement/windowsettings.h"

namespace kv {

WindowSettings::WindowSettings()
{
    // Every value starts at its table default, so a WindowSettings is complete before anything is
    // read.
    for (std::size_t i = 0; i < WindowSettingCount; ++i)
        m_values[i] = WindowSettingKeys[i].defaultValue;
}

WindowSettings readWindowSettings(const SettingsContents &contents, int screenWidth,
                                  int screenHeight)
{
    WindowSettings values;
    for (std::size_t i = 0; i < WindowSettingCount; ++i) {
        const WindowSettingKey &key = WindowSettingKeys[i];
        std::int32_t value = contents.readInteger(key.section, key.key, key.defaultValue);
        // A missing key reads as its default. A position beyond the primary screen reads as 0:
        // Left 2000 on a 1920-wide screen becomes 0, while 1920 and negative values stay. Limited
        // values are not clamped here.
        if ((key.range == SettingRange::OnScreenWidth && value > screenWidth)
            || (key.range == SettingRange::OnScreenHeight && value > screenHeight))
            value = 0;
        values[static_cast<WindowSetting>(i)] = value;
    }
    return values;
}

SettingsWriteResult writeWindowSettings(SettingsFile &file, const WindowSettings &values)
{
    // Collects all eight values in table order and passes them as one batch to writeIntegers.
    std::array<SettingsValue, WindowSettingCount> keys {};
    for (std::size_t i = 0; i < WindowSettingCount; ++i) {
        const WindowSettingKey &key = WindowSettingKeys[i];
        keys[i] = { key.section, key.key, values[static_cast<WindowSetting>(i)] };
    }
    return file.writeIntegers(keys);
}

} // namespace kv
