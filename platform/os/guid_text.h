#pragma once
// GUIDs as text, in the registry form the system's files store: 38 characters, the 32
// hexadecimal digits in upper case in groups of 8-4-4-4-12 joined by hyphens, inside braces
// ("{4D36E96E-E325-11CE-BFC1-08002BE10318}"). Data1..Data3 are printed as numbers, Data4 byte by
// byte, as the platform prints them.
#include <cstdint>
#include <string>
#include <string_view>

namespace lwos {

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

constexpr bool IsEqualGUID(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}

inline constexpr size_t kGuidTextChars = 38;

std::u16string StringFromGuid(const GUID& guid);
// Reads the registry form; hexadecimal digits of either case. False (guid untouched) for any
// other text: missing braces or hyphens, a wrong length, a character that is no digit.
bool GuidFromString(std::u16string_view text, GUID* guid);

}  // namespace lwos
