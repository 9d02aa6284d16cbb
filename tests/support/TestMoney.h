#pragma once

// Amounts in tests written as text: money("12.50").

#include "core/base/Currency.h"

namespace norvik::test {

inline Currency money(const char *text) { return Currency::parse(text); }

} // namespace norvik::test
