/*
 * Converts between text and numbers through std::from_chars, std::to_chars and hand-written
 * integer parsing, none of which looks at a locale. Strict reading goes through ConvertInteger or
 * ConvertFloating, which return a status and set their output only on success. ToOptional turns a
 * failed status into an empty optional and ToOrThrow turns it into a DomError, so both public
 * families accept exactly the same text. LeadingNumberToDouble stands apart with its own lenient
 * parsing. Writing goes through FormatInteger, FormatGeneral and AppendFixed.
 */
#include "platform/xml/variant.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "platform/xml/dom_error.h"

namespace lwos::xml {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The result is a view into the caller's characters, so it lives no longer than they do; text of
// blanks alone becomes empty.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Integer text: sign, digits, optional fraction rounded half to even. The magnitude is kept as
// an unsigned 64-bit value with an overflow flag so that every target type can check its range.
struct ParsedInteger {
  // Starting as a mismatch lets the parser return early for text it cannot accept.
  HRESULT status = DISP_E_TYPEMISMATCH;
  bool negative = false;
  uint64_t magnitude = 0;
};

ParsedInteger ParseInteger(std::string_view text) {
  ParsedInteger result;
  text = Trim(text);
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    result.negative = text[i] == '-';
    ++i;
  }
  bool any_digit = false;
  bool overflow = false;
  uint64_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    any_digit = true;
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Tests before multiplying, since unsigned arithmetic would wrap unnoticed. With value
    // 1844674407370955161 a digit 5 still fits and a 6 does not. The scan goes on after an
    // overflow so that a stray character further on is still reported as a mismatch.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) overflow = true;
    if (!overflow) value = value * 10 + digit;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    const size_t fraction_start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    std::string_view fraction = text.substr(fraction_start, i - fraction_start);
    // Digits on one side of the point are enough: "1." and ".6" pass, "." alone does not.
    any_digit = any_digit || !fraction.empty();
    if (!fraction.empty() && fraction[0] >= '5') {
      bool above_half = fraction[0] > '5';
      for (size_t k = 1; k < fraction.size() && !above_half; ++k) above_half = fraction[k] != '0';
      // Only an exact half looks at whether value is odd: "2.5" stays 2 and "3.5" becomes 4, while
      // "2.51" is above half and gives 3. The sign plays no part, so "-2.5" gives -2.
      const bool round_up = above_half || (value & 1u) != 0;
      if (round_up) {
        // Without this check 18446744073709551615.5 would wrap to 0 when rounded up.
        if (value == std::numeric_limits<uint64_t>::max())
          overflow = true;
        else
          ++value;
      }
    }
  }
  if (!any_digit || i != text.size()) return result;
  result.magnitude = value;
  result.status = overflow ? DISP_E_OVERFLOW : S_OK;
  return result;
}

template <typename T>
HRESULT ConvertInteger(std::string_view text, T* out) {
  const ParsedInteger parsed = ParseInteger(text);
  if (parsed.status != S_OK) return parsed.status;
  // A minus before zero falls through to the positive path, so "-0" and "-0.4" give 0 for unsigned
  // types too.
  if (parsed.negative && parsed.magnitude != 0) {
    if constexpr (std::is_unsigned_v<T>) {
      return DISP_E_OVERFLOW;
    } else {
      // The negative side reaches one further than the positive: 2147483648 for int32_t. The cast
      // below negates magnitude - 1 and then subtracts 1, so even the smallest value is formed
      // without overflow.
      const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<T>::max()) + 1u;
      if (parsed.magnitude > limit) return DISP_E_OVERFLOW;
      *out = static_cast<T>(-static_cast<T>(parsed.magnitude - 1u) - 1);
      return S_OK;
    }
  }
  if (parsed.magnitude > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
    return DISP_E_OVERFLOW;
  }
  *out = static_cast<T>(parsed.magnitude);
  return S_OK;
}

// Floating-point text in the strict form documented in the header.
template <typename T>
HRESULT ConvertFloating(std::string_view text, T* out) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') {
    // from_chars takes no plus sign, so it is removed here; a minus behind it must be refused now,
    // or "+-1" would read as -1.
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return DISP_E_TYPEMISMATCH;
  }
  // Only digits and a point may start the number (after a minus): this refuses "inf", "nan"
  // and hexadecimal forms, which from_chars would take.
  const size_t first = (!text.empty() && text.front() == '-') ? 1 : 0;
  if (first >= text.size() || !(IsDigit(text[first]) || text[first] == '.')) {
    return DISP_E_TYPEMISMATCH;
  }
  T value{};
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
  // Checked before the range, so that "1e39x" is a mismatch and not an overflow.
  if (ec == std::errc::invalid_argument || ptr != end) return DISP_E_TYPEMISMATCH;
  if (ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
  if (!std::isfinite(value)) return DISP_E_OVERFLOW;
  *out = value;
  return S_OK;
}

template <typename T, HRESULT (*Convert)(std::string_view, T*)>
std::optional<T> ToOptional(std::string_view text) {
  T value{};
  if (Convert(text, &value) != S_OK) return std::nullopt;
  return value;
}

template <typename T, HRESULT (*Convert)(std::string_view, T*)>
T ToOrThrow(std::string_view text) {
  T value{};
  const HRESULT status = Convert(text, &value);
  if (status != S_OK) throw DomError(status);
  return value;
}

template <typename T>
std::string FormatInteger(T value) {
  // The longest texts, the smallest int64_t and the largest uint64_t, take 20 characters.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

// Shortest "%.<digits>G" form; the exponent letter is upper case as in the variant conversion.
// Rounding to the given digits can carry a value next to the type's largest one past it (the
// largest double becomes 1.79769313486232E+308), and that text would not read back: such a value
// is written in the shortest form that reads back exactly instead.
template <typename T>
std::string FormatGeneral(T value, int digits) {
  char buffer[48];
  auto result =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, digits);
  // Only values above half the largest can be rounded past it, so the others skip the read-back.
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<T>::max() / 2) {
    T back{};
    const auto parsed = std::from_chars(buffer, result.ptr, back, std::chars_format::general);
    if (parsed.ec != std::errc() || !std::isfinite(back)) {
      result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general);
    }
  }
  for (char* p = buffer; p != result.ptr; ++p) {
    if (*p == 'e') *p = 'E';
  }
  return std::string(buffer, result.ptr);
}

}  // namespace

// The text is the same for every code; Error() tells them apart.
const char* DomError::what() const noexcept {
  return "XML DOM call failed";
}

std::optional<int32_t> ToInt32(std::string_view text) {
  return ToOptional<int32_t, ConvertInteger<int32_t>>(text);
}
std::optional<uint32_t> ToUInt32(std::string_view text) {
  return ToOptional<uint32_t, ConvertInteger<uint32_t>>(text);
}
std::optional<int64_t> ToInt64(std::string_view text) {
  return ToOptional<int64_t, ConvertInteger<int64_t>>(text);
}
std::optional<uint64_t> ToUInt64(std::string_view text) {
  return ToOptional<uint64_t, ConvertInteger<uint64_t>>(text);
}
std::optional<float> ToFloat(std::string_view text) {
  return ToOptional<float, ConvertFloating<float>>(text);
}
std::optional<double> ToDouble(std::string_view text) {
  return ToOptional<double, ConvertFloating<double>>(text);
}

int32_t ChangeTypeInt32(std::string_view text) {
  return ToOrThrow<int32_t, ConvertInteger<int32_t>>(text);
}
uint32_t ChangeTypeUInt32(std::string_view text) {
  return ToOrThrow<uint32_t, ConvertInteger<uint32_t>>(text);
}
int64_t ChangeTypeInt64(std::string_view text) {
  return ToOrThrow<int64_t, ConvertInteger<int64_t>>(text);
}
uint64_t ChangeTypeUInt64(std::string_view text) {
  return ToOrThrow<uint64_t, ConvertInteger<uint64_t>>(text);
}
float ChangeTypeFloat(std::string_view text) {
  return ToOrThrow<float, ConvertFloating<float>>(text);
}
double ChangeTypeDouble(std::string_view text) {
  return ToOrThrow<double, ConvertFloating<double>>(text);
}

// Sign and number are handled apart: "  -2.5abc" loses its blanks, sets negative, reads 2.5 up to
// the 'a' and returns -2.5.
double LeadingNumberToDouble(std::string_view text) {
  while (!text.empty() && (IsBlank(text.front()) || text.front() == '\v' || text.front() == '\f')) {
    text.remove_prefix(1);
  }
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
    // from_chars takes a minus itself but never a second sign.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return 0.0;
  }
  double value = 0.0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
  if (ec == std::errc::invalid_argument) return 0.0;
  // from_chars leaves value unchanged when the number is out of range, so the result is set by
  // hand.
  if (ec == std::errc::result_out_of_range) {
    // The matched text's exponent tells an overflow from an underflow.
    bool negative_exponent = false;
    for (const char* p = begin; p + 1 < ptr; ++p) {
      if ((*p == 'e' || *p == 'E') && p[1] == '-') negative_exponent = true;
    }
    value = negative_exponent ? 0.0 : HUGE_VAL;
  }
  return negative ? -value : value;
}

std::string FormatInt32(int32_t value) {
  return FormatInteger(value);
}
std::string FormatUInt32(uint32_t value) {
  return FormatInteger(value);
}
std::string FormatInt64(int64_t value) {
  return FormatInteger(value);
}
std::string FormatUInt64(uint64_t value) {
  return FormatInteger(value);
}
std::string FormatFloat(float value) {
  return FormatGeneral(value, 7);
}
std::string FormatDouble(double value) {
  return FormatGeneral(value, 15);
}

void AppendFixed(std::string& out, double value, int decimals) {
  // The largest double in fixed form has 309 digits before the point, then the decimals.
  constexpr size_t kIntegerPart = 320;
  char local[400];
  std::string wide;
  char* buffer = local;
  size_t size = sizeof(local);
  // With 9 decimals 329 bytes suffice and the local buffer serves; from 81 decimals on the text
  // goes through wide, which must stay in scope until the append.
  if (decimals > 0 && kIntegerPart + static_cast<size_t>(decimals) > size) {
    size = kIntegerPart + static_cast<size_t>(decimals);
    wide.resize(size);
    buffer = wide.data();
  }
  const auto result =
      std::to_chars(buffer, buffer + size, value, std::chars_format::fixed, decimals);
  // to_chars writes no terminating zero, so result.ptr marks the end of the text; on an error out
  // stays as it was.
  if (result.ec == std::errc()) out.append(buffer, result.ptr);
}

}  // namespace lwos::xml
