#pragma once
// Text helpers of the devices file's records: names written into attribute text and names read
// back into fixed multibyte fields.
#include <cstddef>
#include <string>
#include <string_view>

namespace lw {

// The text with `&`, `<` and `"` replaced by their entities, so that any name or description
// can stand inside a double-quoted attribute of the XML text writers.
std::string EscapeXmlAttributeText(std::string_view text);

// The multibyte (UTF-8) text of a field: up to its first NUL or its end.
template <size_t N>
std::string_view FieldView(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != 0) ++n;
  return std::string_view(field, n);
}

// Stores a wide text as multibyte text into a field of capacity bytes: cut to capacity - 1
// bytes (never inside a character), the rest of the field zeroed.
void StoreNarrowText(std::u16string_view text, char* field, size_t capacity);
template <size_t N>
void StoreNarrowText(std::u16string_view text, char (&field)[N]) {
  StoreNarrowText(text, field, N);
}

}  // namespace lw
