#pragma once
// Value conversions between attribute text and numbers, as the XML readers and writers of the
// system need them. None of them depends on the process locale (LC_NUMERIC, std::locale):
// numbers are always written and read with a decimal point, as the English locale does.
//
// Reading (the To... functions) returns the value, or nothing when the text does not convert;
// callers then treat the attribute as absent. The ChangeType... functions do the same
// conversions but raise DomError with the conversion's error code (DISP_E_TYPEMISMATCH for
// text that is not a number, DISP_E_OVERFLOW for a number outside the type's range), for the
// readers whose callers expect the conversion error as an exception.
//
// Accepted forms:
// - Integers (the default conversion): optional blanks, an optional sign, decimal digits, an
//   optional fraction that is rounded to the nearest integer (halves to even), optional blanks.
//   "12", " -7 ", "+3", "2.5" (2), "3.5" (4). Not accepted: empty text, "0x10", "1e3", "1,000".
//   Unsigned types accept "-0" and fractions that round to 0 or more, nothing negative.
// - Floating-point numbers: optional blanks, an optional sign, digits with an optional decimal
//   point and an optional exponent, optional blanks. "1.5", "-.25", "1E-10", "3". Not accepted:
//   "1,5", "inf", "nan", hexadecimal forms, numbers outside the type's finite range.
//
// Writing: integers as plain decimal text; floats with at most 7 significant digits and doubles
// with at most 15, the shortest form ("0.5", "1", "1.234568E+07"), like the variant conversion
// to text. Every finite value is written as text that reads back: where rounding to those digits
// would pass the type's largest value (the largest double), the value is written in the shortest
// form that reads back exactly ("1.7976931348623157E+308").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lwos::xml {

std::optional<int32_t> ToInt32(std::string_view text);
std::optional<uint32_t> ToUInt32(std::string_view text);
std::optional<int64_t> ToInt64(std::string_view text);
std::optional<uint64_t> ToUInt64(std::string_view text);
std::optional<float> ToFloat(std::string_view text);
std::optional<double> ToDouble(std::string_view text);

// Raise DomError(DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW) where the To... form gives nothing.
int32_t ChangeTypeInt32(std::string_view text);
uint32_t ChangeTypeUInt32(std::string_view text);
int64_t ChangeTypeInt64(std::string_view text);
uint64_t ChangeTypeUInt64(std::string_view text);
float ChangeTypeFloat(std::string_view text);
double ChangeTypeDouble(std::string_view text);

// The C runtime's text-to-double in the "C" locale (atof): leading blanks skipped, the longest
// leading number taken, trailing text ignored, 0.0 when the text starts with no number;
// a number too large gives +-HUGE_VAL, one too small 0.0.
double LeadingNumberToDouble(std::string_view text);

std::string FormatInt32(int32_t value);
std::string FormatUInt32(uint32_t value);
std::string FormatInt64(int64_t value);
std::string FormatUInt64(uint64_t value);
std::string FormatFloat(float value);
std::string FormatDouble(double value);

// Fixed-point text with the given number of decimals ("%.*f" without the locale), appended to
// out; used by the text templates of the file writers.
void AppendFixed(std::string& out, double value, int decimals);

}  // namespace lwos::xml
