// The number and time texts the log, the readout and the diagnostics grid show.
#pragma once

#include "core/wallclock.h"

#include <cstdint>
#include <string>

namespace kv {

// The user's locale separators, handed in by the program (the core reads no locale).
struct LocaleSeparators
{
    std::string decimal = ".";
    std::string time = ":";
};

// "hh:nn:ss.zzz": two-digit hour, minute, second with the time separator, a literal
// full stop, and the milliseconds with three digits (5 -> 005, 70 -> 070, 500 -> 500).
std::string formatLogTime(const ClockReading &reading, const LocaleSeparators &separators);

// General number format: 15 significant digits, no trailing zeros, plain notation for
// magnitudes in [0.0001, 1e15), otherwise d.dddE[-]x (0 gives "0").
std::string formatGeneral(double value, const LocaleSeparators &separators);

// "0.00": a number of milliseconds as seconds rounded to hundredths, halves rounded away
// from zero (15 -> 0.02, -15 -> -0.02), at least one digit before the decimal separator.
std::string formatHundredths(std::int64_t milliseconds, const LocaleSeparators &separators);

} // namespace kv
