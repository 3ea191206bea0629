#pragma once
// Conversions between the system's 8-bit text (UTF-8) and the UTF-16 text of records, files and
// wire messages. Used only at the boundaries where one meets the other.
#include <string>
#include <string_view>

namespace lwos {

// What a byte that starts no valid UTF-8 sequence becomes: U+FFFD, or its own value (so that old
// 8-bit Western text still reads as it was meant).
enum class InvalidUtf8 { kReplace, kKeepByte };

std::u16string Utf8ToUtf16(std::string_view text, InvalidUtf8 invalid = InvalidUtf8::kReplace);
// True when every byte of text belongs to a valid UTF-8 sequence (no overlong form, surrogate or
// code point beyond U+10FFFF): a text that reads back from UTF-8 as it was written.
bool IsValidUtf8(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// As Utf16ToUtf8, but false (out untouched) for a text with an unpaired surrogate.
bool Utf16ToUtf8Strict(std::u16string_view text, std::string* out);
// UTF-16 and UTF-32 (the wide text of libraries whose wchar_t has 32 bits); an unpaired
// surrogate or a value that is no code point becomes U+FFFD.
std::u32string Utf16ToUtf32(std::u16string_view text);
std::u16string Utf32ToUtf16(std::u32string_view text);

}  // namespace lwos
