// Input events and device kinds shared by the whole timing core.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kv {

// What happened on an input: it became active (Down) or inactive (Up).
enum class EventKind : std::int32_t { Down = 0, Up = 1 };

// The kind of device on an input; also the radio item and the device picture index.
// Values outside 0..3 are kept as they are and select no pair rule.
using InputType = std::int32_t;
namespace InputKind {
inline constexpr InputType Touchpad = 0;
inline constexpr InputType StartingBlock = 1;
inline constexpr InputType StartSystem = 2;
inline constexpr InputType PushButton = 3;
} // namespace InputKind

// A device's name as the configuration dialog, the journal and every window give it;
// empty for a value outside 0..3.
constexpr std::string_view deviceKindName(InputType type)
{
    constexpr std::string_view names[]
        = { "Touchpad", "Starting Block", "Start System", "Push Button" };
    return type >= 0 && type < 4 ? names[type] : std::string_view();
}

// The device a name stands for; none for a name that is not one of the four.
constexpr std::optional<InputType> deviceKindOfName(std::string_view name)
{
    for (InputType type = InputKind::Touchpad; type <= InputKind::PushButton; ++type) {
        if (deviceKindName(type) == name)
            return type;
    }
    return std::nullopt;
}

// Where an event came from; the journal keeps it, the rules never look at it.
enum class EventSource { Controller, Keyboard };

} // namespace kv
