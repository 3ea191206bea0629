#pragma once
// Conversions between the system's 8-bit text (UTF-8) and the UTF-16 text of records, files and
// wire messages. Used only at the boundaries where one meets the other.
#include <string>
#include <string_view>

namespace lwos {

// Invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// As Utf16ToUtf8, but false (out untouched) for a text with an unpaired surrogate.
bool Utf16ToUtf8Strict(std::u16string_view text, std::string* out);

}  // namespace lwos
