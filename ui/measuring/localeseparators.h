// The user's decimal and time separators, read once from the system locale.
#pragma once

#include "core/textformats.h"

class QLocale;

namespace kv {

LocaleSeparators separatorsOf(const QLocale &locale);

} // namespace kv
