// Virtual key codes of the keyboard simulation, taken from Qt key events.
#pragma once

#include <cstdint>

class QKeyEvent;

namespace kv {

namespace VirtualKey {
inline constexpr std::uint16_t Escape = 27;
inline constexpr std::uint16_t PageUp = 33;
inline constexpr std::uint16_t PageDown = 34;
inline constexpr std::uint16_t A = 65;
inline constexpr std::uint16_t B = 66;
inline constexpr std::uint16_t H = 72;
inline constexpr std::uint16_t L = 76;
inline constexpr std::uint16_t M = 77;
inline constexpr std::uint16_t Q = 81;
inline constexpr std::uint16_t T = 84;
inline constexpr std::uint16_t Separator = 108; // numeric keypad separator
inline constexpr std::uint16_t F1 = 112;
} // namespace VirtualKey

// The layout-independent code of a key: letters and digits by their upper-case ASCII
// code whatever the modifiers, Esc as 27, Page Up and Page Down as 33 and 34, the keypad
// separator as 108, F1 as 112; 0 for
// keys the program has no use for.
std::uint16_t virtualKeyOf(const QKeyEvent &event);

} // namespace kv
