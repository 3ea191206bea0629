#pragma once
// Text helpers of the devices file's records: names written into attribute text and names read
// back into fixed multibyte fields.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/runtime/base/fixed_text.h"

namespace lw {

// Stores a wide text as multibyte text into a field of capacity bytes: cut to capacity - 1
// bytes (never inside a character), the rest of the field zeroed.
void StoreNarrowText(std::u16string_view text, char* field, size_t capacity);
template <size_t N>
void StoreNarrowText(std::u16string_view text, char (&field)[N]) {
  StoreNarrowText(text, field, N);
}

}  // namespace lw
