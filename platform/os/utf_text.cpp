#include "platform/os/utf_text.h"

#include <cstdint>
#include <utility>

namespace lwos {

std::u16string Utf8ToUtf16(std::string_view text, InvalidUtf8 invalid) {
  const auto bad = [invalid](unsigned char lead) -> uint32_t {
    return invalid == InvalidUtf8::kKeepByte ? lead : 0xFFFD;
  };
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    uint32_t code = lead;
    uint32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, code = lead & 0x07, minimum = 0x10000;
    } else if (lead >= 0x80) {
      code = bad(lead);  // stray continuation byte or invalid lead byte
    }
    size_t taken = 1;
    if (extra > 0) {
      bool ok = i + extra < text.size();
      for (size_t k = 1; ok && k <= extra; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        ok = (next & 0xC0) == 0x80;
        code = (code << 6) | (next & 0x3F);
      }
      if (ok && code >= minimum && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
        taken = extra + 1;
      } else {
        code = bad(lead);
      }
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += taken;
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  // An invalid byte decodes to U+FFFD, whose three bytes differ from it.
  return Utf16ToUtf8(Utf8ToUtf16(text)) == text;
}

namespace {

// The code point at text[*i], a surrogate pair taken whole (*i then at its second half); an
// unpaired surrogate is given as it stands.
uint32_t CodePointAt(std::u16string_view text, size_t* i) {
  uint32_t code = text[*i];
  if (code >= 0xD800 && code <= 0xDBFF && *i + 1 < text.size() && text[*i + 1] >= 0xDC00 &&
      text[*i + 1] <= 0xDFFF) {
    code = 0x10000 + ((code - 0xD800) << 10) + (text[*i + 1] - 0xDC00);
    ++*i;
  }
  return code;
}

// Appends the UTF-8 form; an unpaired surrogate becomes U+FFFD, or stops the conversion (false)
// when strict.
bool AppendUtf8(std::u16string_view text, bool strict, std::string& out) {
  out.reserve(out.size() + text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t code = CodePointAt(text, &i);
    if (code >= 0xD800 && code <= 0xDFFF) {
      if (strict) return false;
      code = 0xFFFD;
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return true;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  AppendUtf8(text, /*strict=*/false, out);
  return out;
}

bool Utf16ToUtf8Strict(std::u16string_view text, std::string* out) {
  std::string converted;
  if (!out || !AppendUtf8(text, /*strict=*/true, converted)) return false;
  *out = std::move(converted);
  return true;
}

std::u32string Utf16ToUtf32(std::u16string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t code = CodePointAt(text, &i);
    out.push_back(code >= 0xD800 && code <= 0xDFFF ? U'\uFFFD' : static_cast<char32_t>(code));
  }
  return out;
}

std::u16string Utf32ToUtf16(std::u32string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char32_t code : text) {
    if (code >= 0x10000 && code <= 0x10FFFF) {
      out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      const bool valid = code < 0xD800 || (code > 0xDFFF && code < 0x10000);
      out.push_back(valid ? static_cast<char16_t>(code) : u'\uFFFD');
    }
  }
  return out;
}

}  // namespace lwos
