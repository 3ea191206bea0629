/*
 * Parses and rewrites short texts with fixed limits. Number tokens are first copied into a 32-byte
 * buffer, and whole numbers from tokens and version attributes share one saturating conversion.
 * FindBracketGroup hands back positions inside the caller's text, which can go straight to the
 * token parsers. SplitArguments works in the caller's buffer and stores pointers into it, so that
 * buffer must outlive the argument array. The functions keep no state between calls.
 */
#include "core/formats/text_helpers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>

#include "platform/xml/variant.h"

namespace lw {

namespace {

constexpr size_t kVersionTextChars = 31;
constexpr size_t kTokenChars = 31;

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

// The wide decimal conversion of the platform: leading blanks, a sign, the digits up to the first
// other character (0 when none); values past the 32-bit range saturate.
int32_t WideToInt(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // Capping at 2^32 keeps long digit runs from overflowing the 64-bit value: the next step gives
    // at most about 4.3e10. The cap still lies beyond the 32-bit range for either sign, so the
    // clamp below saturates correctly.
    value = std::min<int64_t>(value * 10 + (text[i] - u'0'), int64_t{1} << 32);
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

std::optional<std::u16string> ShortText(const lwos::xml::Node& element, const char* name) {
  std::optional<std::u16string> text = element.Attribute16(name);
  // An overlong attribute counts as absent; it is not cut to 31 characters.
  if (!text || text->size() > kVersionTextChars) return std::nullopt;
  return text;
}

// The token's first 31 characters as a NUL-terminated copy.
bool TokenText(const char* start, const char* end, char (&buffer)[kTokenChars + 1]) {
  if (start == nullptr || end == nullptr || end <= start) return false;
  // The cut leaves the last byte of the buffer free for the terminator.
  const size_t n = std::min<size_t>(static_cast<size_t>(end - start), kTokenChars);
  std::memcpy(buffer, start, n);
  buffer[n] = '\0';
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int ReadVersionBuild(const lwos::xml::Node& element, SLWFileVersion* version) {
  // The version is zeroed before the element is looked at, so old values never survive, even when
  // 0 is returned for an empty element.
  if (version == nullptr) return 0;
  *version = SLWFileVersion{};
  if (element.IsEmpty()) return 0;
  if (const std::optional<std::u16string> text = ShortText(element, "version")) {
    int32_t* parts[3] = {&version->major, &version->minor, &version->patch};
    std::u16string_view rest = *text;
    for (int32_t* part : parts) {
      const size_t dot = rest.find(u'.');
      *part = WideToInt(rest.substr(0, dot));
      if (dot == std::u16string_view::npos) break;
      rest.remove_prefix(dot + 1);
    }
  }
  if (const std::optional<std::u16string> build = ShortText(element, "build")) {
    if (!build->empty()) version->build = WideToInt(*build);
  }
  return 1;
}

bool FindBracketGroup(const char* text, const char** start, const char** end, size_t* length) {
  if (text == nullptr) return false;
  const char* open = std::strchr(text, '[');
  if (open == nullptr) return false;
  const char* close = std::strchr(open + 1, ']');
  if (close == nullptr) return false;
  const char* first = open + 1;
  while (first < close && *first == ' ') ++first;
  // Trims trailing spaces for the length only; end still gets the bracket itself, so a caller can
  // resume at end + 1. In "[  12 ]" first lands on the 1, last just after the 2, and the length is
  // 2.
  const char* last = close;
  while (last > first && last[-1] == ' ') --last;
  if (last == first) return false;
  if (start != nullptr) *start = first;
  if (end != nullptr) *end = close;
  if (length != nullptr) *length = static_cast<size_t>(last - first);
  return true;
}

int ParseIntToken(const char* start, const char* end, int32_t* value) {
  char buffer[kTokenChars + 1];
  if (value == nullptr || !TokenText(start, end, buffer)) return 0;
  std::u16string wide(buffer, buffer + std::strlen(buffer));
  *value = WideToInt(wide);
  return 1;
}

int ParseFloatToken(const char* start, const char* end, float* value) {
  char buffer[kTokenChars + 1];
  if (value == nullptr || !TokenText(start, end, buffer)) return 0;
  *value = static_cast<float>(lwos::xml::LeadingNumberToDouble(buffer));
  return 1;
}

bool PercentDecode(SLWPercentDecodeTarget* target, const char* text, size_t n) {
  if (target == nullptr || target->text == nullptr || target->capacity == 0 || text == nullptr ||
      n == 0) {
    return false;
  }
  // When appending, the search for the present end stops at capacity - 1, so there is room for the
  // terminator even if the buffer held none.
  size_t at = target->clearFirst ? 0 : strnlen(target->text, target->capacity - 1);
  size_t i = 0;
  while (i < n && at < target->capacity - 1) {
    const char c = text[i];
    // A percent sign needs two characters after it within n; otherwise it is copied as it stands,
    // so "50%" stays "50%".
    if (c == '%' && n - i >= 3) {
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      // "%41" gives 4 * 16 + 1 = 65, the letter A. An invalid pair also uses up three characters,
      // and decoding carries on behind the zero byte it writes.
      target->text[at++] = high < 0 || low < 0 ? '\0' : static_cast<char>(high * 16 + low);
      i += 3;
      continue;
    }
    if (c == '+' && target->plusToSpace) {
      target->text[at++] = ' ';
    } else if (c == '/' && target->slashToBackslash) {
      target->text[at++] = '\\';
    } else {
      target->text[at++] = c;
    }
    ++i;
  }
  target->text[at] = '\0';
  return i == n;
}

int ClampDateFields(lwos::SYSTEMTIME* time) {
  if (time == nullptr) return 0;
  int result = 1;
  if (time->wMonth == 0) {
    time->wMonth = 1;
    result = 0;
  } else if (time->wMonth > 12) {
    time->wMonth = 12;
    result = 0;
  }
  if (time->wDayOfWeek > 6) {
    time->wDayOfWeek = 6;
    result = 0;
  }
  return result;
}

int SplitArguments(char* text, SLWArray<char*>* args) {
  if (args == nullptr) return 0;
  args->count = 0;
  if (text == nullptr || text[0] == '\0') return 1;
  // Failures empty the array, so a caller never sees the arguments gathered before the failing
  // one.
  auto fail = [&] {
    args->count = 0;
    return 0;
  };
  char* read = text;
  while (true) {
    while (*read == ' ' || *read == '\t') ++read;
    if (*read == '\0') return 1;
    char* const begin = read;
    // Writing in place is possible because write never overtakes read: quotes and escapes only
    // shrink the text.
    char* write = read;
    bool quoted = false;
    while (*read != '\0' && (quoted || (*read != ' ' && *read != '\t'))) {
      if (*read == '\\') {
        size_t backslashes = 0;
        while (*read == '\\') {
          ++backslashes;
          ++read;
        }
        if (*read == '"') {
          // Three backslashes and a quote give one backslash and a literal quote. With an even
          // number the quote is left unread, and the next pass of the loop toggles the quoted
          // state on it.
          for (size_t k = 0; k < backslashes / 2; ++k) *write++ = '\\';
          if (backslashes % 2 == 1) {
            *write++ = '"';  // an escaped quote
            ++read;
          }
        } else {
          for (size_t k = 0; k < backslashes; ++k) *write++ = '\\';
        }
        continue;
      }
      if (*read == '"') {
        quoted = !quoted;
        ++read;
        continue;
      }
      *write++ = *read++;
    }
    // The length is measured after quotes and escapes are resolved, so those characters don't
    // count towards the limit.
    if (static_cast<size_t>(write - begin) > kMaxArgumentChars) return fail();
    // The end must be noted before the terminator is written: when nothing was removed, write and
    // read point at the same character, and the zero would look like the end of the text.
    const bool atEnd = *read == '\0';
    if (!atEnd) ++read;  // past the separator, which the terminator may overwrite
    *write = '\0';
    try {
      if (!args->PushBack(begin)) return fail();
    } catch (const std::bad_alloc&) {
      return fail();
    }
    if (atEnd) return 1;
  }
}

int TransliterateUmlauts(char16_t* target, const char16_t* source) {
  if (target == nullptr || source == nullptr) return 0;
  constexpr size_t kLimit = kTransliterateUnits - 1;
  size_t at = 0;
  auto put = [&](char16_t c) {
    // The limit is checked for each letter, so with 126 units written a pair still places its
    // first letter and drops the second.
    if (at < kLimit) target[at++] = c;
  };
  for (const char16_t* s = source; *s != u'\0' && at < kLimit; ++s) {
    switch (*s) {
      case u'\u00c4':
        put(u'A'), put(u'e');
        break;
      case u'\u00d6':
        put(u'O'), put(u'e');
        break;
      case u'\u00dc':
        put(u'U'), put(u'e');
        break;
      case u'\u00e4':
        put(u'a'), put(u'e');
        break;
      case u'\u00f6':
        put(u'o'), put(u'e');
        break;
      case u'\u00fc':
        put(u'u'), put(u'e');
        break;
      case u'\u00df':
        put(u's'), put(u's');
        break;
      default:
        put(*s);
        break;
    }
  }
  target[at] = u'\0';
  return 1;
}

}  // namespace lw
