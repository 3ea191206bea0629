#pragma once
// Test helper: a fixed text field of a record filled from a text, as the record's owner fills it.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace lw::testing {

// Zero-fills the field, then copies the text into it (filling it to the end when the text is as
// long as the field; a longer text is cut there).
template <size_t N>
void SetText(char16_t (&field)[N], std::u16string_view text) {
  std::fill(std::begin(field), std::end(field), u'\0');
  std::copy_n(text.begin(), std::min(text.size(), N), field);
}

}  // namespace lw::testing
