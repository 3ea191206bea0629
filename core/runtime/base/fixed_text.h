#pragma once
// Comparison of the fixed-size text fields of records and entities (72-character names and the
// like), which may be filled to the last unit without a terminator.
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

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

// Copies a fixed text field into another, stopping at the source's terminator or one unit short
// of the target's end, and fills the rest of the target with zeros (so it is always terminated).
template <typename CharT, size_t Size, size_t SourceSize>
void CopyFixedField(CharT (&target)[Size], const CharT (&source)[SourceSize]) {
  const size_t n = Size - 1 < SourceSize ? Size - 1 : SourceSize;
  size_t k = 0;
  for (; k < n && source[k] != 0; ++k) target[k] = source[k];
  for (; k < Size; ++k) target[k] = 0;
}

// Copies a wide text of at most sourceCapacity units into a fixed field, cut to fit with its
// terminator; a surrogate pair the cut would split is dropped whole. The rest of the target is
// zero-filled.
template <size_t N>
void CopyWideText(char16_t (&target)[N], const char16_t* source, size_t sourceCapacity) {
  size_t n = 0;
  for (; n + 1 < N && n < sourceCapacity && source[n] != 0; ++n) target[n] = source[n];
  const bool cut = n + 1 == N && n < sourceCapacity && source[n] != 0;
  if (cut && n > 0 && target[n - 1] >= 0xD800 && target[n - 1] <= 0xDBFF) --n;
  for (size_t i = n; i < N; ++i) target[i] = 0;
}

// The text of a fixed field (narrow or wide): up to its first NUL or its end, never further.
template <typename CharT, size_t Size>
std::basic_string_view<CharT> FieldView(const CharT (&field)[Size]) {
  size_t n = 0;
  while (n < Size && field[n] != 0) ++n;
  return std::basic_string_view<CharT>(field, n);
}

// Stores a text into a fixed field cut to one unit short of its end (always terminated), the
// rest of the field zero-filled. False when the text had to be cut.
template <typename CharT, size_t Size>
bool StoreFixedText(CharT (&field)[Size],
                    std::type_identity_t<std::basic_string_view<CharT>> text) {
  const size_t n = text.size() < Size - 1 ? text.size() : Size - 1;
  for (size_t k = 0; k < n; ++k) field[k] = text[k];
  for (size_t k = n; k < Size; ++k) field[k] = 0;
  return n == text.size();
}

}  // namespace lw
