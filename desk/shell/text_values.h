#pragma once
// Numbers and names in the texts the desktop program reads (command lines, the start
// configuration, edits), as the C library's conversions and the platform's case-blind
// comparisons read them, whatever the locale says.
#include <cstdint>
#include <string_view>

namespace lumadesk {

// A decimal integer: blanks, a sign, digits up to the first other character; 0 for a text that
// does not start with a number; clamped to the 32-bit range.
int32_t DecimalValue(std::u16string_view text);

// Equal without regard to the case of ASCII letters.
bool SameNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace lumadesk
