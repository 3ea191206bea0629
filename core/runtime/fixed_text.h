#pragma once
// Comparison of the fixed-size text fields of records and entities (72-character names and the
// like), which may be filled to the last unit without a terminator.
#include <cstddef>
#include <string>

namespace lw {

// True when a fixed text field (possibly filled to the last unit without terminator) equals the
// zero-terminated text, compared unit by unit.
template <typename CharT, size_t Size>
bool FixedTextEquals(const CharT (&field)[Size], const CharT* text) {
  const size_t length = std::char_traits<CharT>::length(text);
  if (length > Size) return false;
  for (size_t k = 0; k < length; ++k) {
    if (field[k] != text[k]) return false;
  }
  return length == Size || field[length] == 0;
}

}  // namespace lw
