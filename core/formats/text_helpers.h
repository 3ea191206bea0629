#pragma once
// Small text helpers of the core's files and interfaces: the version element of its XML files,
// bracket groups and number tokens of its line-oriented text files, percent-decoding of HTTP
// request texts, a date-field clamp for HTTP dates, a splitter for argument strings, and the
// umlaut transliteration of names written into XML.
#include <cstddef>
#include <cstdint>

#include "core/runtime/base/array.h"
#include "platform/os/clock.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// The version of one of the core's files (all 0 when absent).
struct SLWFileVersion {
  int32_t major = 0;
  int32_t minor = 0;
  int32_t patch = 0;
  int32_t build = 0;
};

// Reads the element's `version` ("major.minor.patch"; a missing part is 0, a fourth ignored)
// and `build` attributes; each is taken only as a text of at most 31 characters. The values are
// not compared here. 1; 0 (version all 0) for an empty element.
int ReadVersionBuild(const lwos::xml::Node& element, SLWFileVersion* version);

// The next group from a `[` to the following `]` in text: start is the first character after
// the `[` and its spaces, length the group's length without the spaces before the `]`, end the
// position of the `]` (where the search for the next group goes on after). False when there is
// no `[`, no `]` after it, or nothing but spaces between.
bool FindBracketGroup(const char* text, const char** start, const char** end, size_t* length);

// Decimal conversion of the token [start, end), of its first 31 characters at most (leading
// blanks skipped, a sign, the digits up to the first other character; 0 when no digits).
// 1; 0 for a null or empty token (value untouched).
int ParseIntToken(const char* start, const char* end, int32_t* value);
int ParseFloatToken(const char* start, const char* end, float* value);

// Target of PercentDecode: a multibyte buffer of capacity characters (terminator included).
struct SLWPercentDecodeTarget {
  char* text = nullptr;
  size_t capacity = 0;
  int clearFirst = 1;        // start empty, else append after the present text
  int plusToSpace = 0;       // "+" becomes a space
  int slashToBackslash = 0;  // "/" becomes a backslash
};

// Decodes the first n characters of text into the target: "%" followed by two more characters
// is the byte of that hexadecimal pair (an invalid pair gives a zero byte, which ends the decoded
// text), other characters are copied or mapped as the flags say, while fewer than capacity - 1
// characters stand in the target; the target is always terminated. True when all n characters
// were used; false when the capacity stopped it, and for a missing target, text or n of 0.
bool PercentDecode(SLWPercentDecodeTarget* target, const char* text, size_t n);

// Month 0 becomes 1, a month above 12 becomes 12, a day of week above 6 becomes 6. 1 when
// nothing had to change, else 0 (also for a null record).
int ClampDateFields(lwos::SYSTEMTIME* time);

// Splits an argument string in place by the platform's command-line rules: arguments are
// separated by spaces or tabs outside double quotes; a double quote toggles the quoted state
// unless an odd number of backslashes stands before it; n backslashes before a double quote give
// n / 2 backslashes; other backslashes are literal. Each argument is rewritten at its own start
// and terminated, and its address appended to args. 1 (also for a null or empty text, count 0);
// 0 with count 0 when an argument is longer than 511 characters or the array cannot grow.
inline constexpr size_t kMaxArgumentChars = 511;
int SplitArguments(char* text, SLWArray<char*>* args);

// Copies the source into the 128-unit target with Ä, Ö, Ü, ä, ö, ü as Ae, Oe, Ue, ae, oe, ue
// and ß as ss: at most 127 units (a pair cut at the limit keeps its first letter), then the
// terminator. 1; 0 for a null argument.
inline constexpr size_t kTransliterateUnits = 128;
int TransliterateUmlauts(char16_t* target, const char16_t* source);

}  // namespace lw
