// Input events and device kinds shared by the whole timing core.
#pragma once

#include <cstdint>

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

// Where an event came from; the journal keeps it, the rules never look at it.
enum class EventSource { Controller, Keyboard };

} // namespace kv
