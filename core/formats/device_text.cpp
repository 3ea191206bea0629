/*
 * Converts UTF-16 text to UTF-8 in a zero-filled, fixed-size field.
 */
#include "core/formats/device_text.h"

#include <cstring>

#include "platform/os/utf_text.h"

namespace lw {

void StoreNarrowText(std::u16string_view text, char* field, size_t capacity) {
  if (field == nullptr || capacity == 0) return;
  std::memset(field, 0, capacity);
  const std::string narrow = lwos::Utf16ToUtf8(text);
  size_t kept = std::min(narrow.size(), capacity - 1);
  // With capacity 72, a two-byte character at bytes 70 and 71 moves the cut to 70.
  if (kept < narrow.size()) {
    while (kept > 0 && (static_cast<unsigned char>(narrow[kept]) & 0xC0) == 0x80) --kept;
  }
  std::memcpy(field, narrow.data(), kept);
}

}  // namespace lw
