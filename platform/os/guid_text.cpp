/*
 * Turns GUIDs into braced text and back. Writing is one formatted print, widened to UTF-16.
 * Reading checks length and punctuation, then parses each group at its fixed offset into a local
 * GUID, which reaches the caller only once every digit has passed.
 */
#include "platform/os/guid_text.h"

#include <cstdio>

namespace lwos {

namespace {

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// The value of n hexadecimal digits at text[at]; false when one is no digit.
bool ReadHex(std::u16string_view text, size_t at, size_t n, uint64_t* value) {
  uint64_t v = 0;
  for (size_t k = 0; k < n; ++k) {
    // The index is not checked here: callers must make sure that at + n stays within text.
    const int digit = HexValue(text[at + k]);
    if (digit < 0) return false;
    // "1F" gives 1, then 1 * 16 + 15 = 31.
    v = v * 16 + static_cast<uint64_t>(digit);
  }
  *value = v;
  return true;
}

}  // namespace

std::u16string StringFromGuid(const GUID& guid) {
  char text[48];
  std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  // The text is pure ASCII, so each char widens to the same UTF-16 unit.
  return std::u16string(text, text + kGuidTextChars);
}

bool GuidFromString(std::u16string_view text, GUID* guid) {
  // The length is tested before any character is indexed.
  if (guid == nullptr || text.size() != kGuidTextChars || text[0] != u'{' || text[37] != u'}' ||
      text[9] != u'-' || text[14] != u'-' || text[19] != u'-' || text[24] != u'-') {
    return false;
  }
  GUID out{};
  uint64_t v = 0;
  if (!ReadHex(text, 1, 8, &v)) return false;
  out.Data1 = static_cast<uint32_t>(v);
  if (!ReadHex(text, 10, 4, &v)) return false;
  out.Data2 = static_cast<uint16_t>(v);
  if (!ReadHex(text, 15, 4, &v)) return false;
  out.Data3 = static_cast<uint16_t>(v);
  // Starts of the digit pairs; the step from 22 to 25 skips the hyphen at 24.
  constexpr size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (size_t i = 0; i < 8; ++i) {
    if (!ReadHex(text, kByteAt[i], 2, &v)) return false;
    out.Data4[i] = static_cast<uint8_t>(v);
  }
  *guid = out;
  return true;
}

}  // namespace lwos
