/*
 * Pins down the number conversions at their edges: accepted and refused text, values just outside
 * a range, error codes, and the exact text written. Two helper functions write a list of awkward
 * values, read each back and write it again; one test runs them in the current locale and another
 * under a comma locale. Tests that need the comma locale skip themselves when none can be set up,
 * and the scoped locale object restores "C" when such a test ends.
 */
#include "platform/xml/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/xml/comma_locale_test_support.h"
#include "platform/xml/dom_error.h"

namespace lwos::xml {
namespace {

// Only int32_t is run through the full table: the integer types share one parser and differ just
// in the range check after it.
TEST(VariantInteger, AcceptsTheDefaultConversionForms) {
  struct Case {
    const char* text;
    std::optional<int32_t> expected;
  };
  const Case cases[] = {
      {"12", 12},
      {" -7 ", -7},
      {"+3", 3},
      {"0", 0},
      {"2.5", 2},
      {"3.5", 4},
      {"-2.5", -2},
      {"2.51", 3},
      {"1.", 1},
      {".6", 1},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"-", std::nullopt},
      {"abc", std::nullopt},
      {"12a", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"1,000", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"+-1", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToInt32(c.text), c.expected) << "text \"" << c.text << "\"";
  }
}

TEST(VariantInteger, UnsignedAndWideRanges) {
  EXPECT_EQ(ToUInt32("4294967295"), 4294967295u);
  EXPECT_EQ(ToUInt32("4294967296"), std::nullopt);
  // The sign is refused only when the rounded magnitude is not zero: -1 fails, while -0.4 rounds
  // to 0 and passes.
  EXPECT_EQ(ToUInt32("-1"), std::nullopt);
  EXPECT_EQ(ToUInt32("-0"), 0u);
  EXPECT_EQ(ToUInt32("-0.4"), 0u);
  EXPECT_EQ(ToInt64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(ToInt64("9223372036854775808"), std::nullopt);
  EXPECT_EQ(ToUInt64("18446744073709551615"), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(ToUInt64("18446744073709551616"), std::nullopt);
  // Leading zeros add nothing to the value, so a long run of digits is no overflow by itself.
  EXPECT_EQ(ToUInt64("00000000000000000042"), 42u);
}

TEST(VariantInteger, RaisingFormsCarryTheConversionCode) {
  EXPECT_EQ(ChangeTypeInt32("-5"), -5);
  try {
    ChangeTypeInt32("five");
    FAIL() << "no exception";
  } catch (const DomError& e) {
    EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
  }
  try {
    // "-3" is a proper number outside the unsigned range, hence the overflow code, whereas "five"
    // is no number at all.
    ChangeTypeUInt32("-3");
    FAIL() << "no exception";
  } catch (const DomError& e) {
    EXPECT_EQ(e.Error(), DISP_E_OVERFLOW);
  }
  // Past the largest float, about 3.4e38; a double would hold it.
  EXPECT_THROW(ChangeTypeFloat("1e39"), DomError);
  EXPECT_FLOAT_EQ(ChangeTypeFloat("0.25"), 0.25f);
}

TEST(VariantFloat, ParsesPointDecimalsOnly) {
  EXPECT_EQ(ToFloat("1.5"), 1.5f);
  EXPECT_EQ(ToFloat(" -.25 "), -0.25f);
  EXPECT_EQ(ToFloat("+3"), 3.0f);
  EXPECT_EQ(ToFloat("1E-10"), 1e-10f);
  EXPECT_EQ(ToFloat("1.777777791"), 1.777777791f);
  EXPECT_EQ(ToDouble("0.1"), 0.1);
  // from_chars itself would take "inf", "nan" and "-nan"; ConvertFloating refuses them by their
  // first character after the sign. "0x1p3" fails because reading stops at the 'x'.
  for (const char* bad : {"", "1,5", "inf", "nan", "-nan", "0x1p3", "1.5x", "+-1", "1e39"}) {
    EXPECT_EQ(ToFloat(bad), std::nullopt) << "text \"" << bad << "\"";
  }
  EXPECT_EQ(ToDouble("1e400"), std::nullopt);
}

TEST(VariantFloat, WritesSevenAndFifteenSignificantDigits) {
  EXPECT_EQ(FormatFloat(0.5f), "0.5");
  EXPECT_EQ(FormatFloat(1.0f), "1");
  EXPECT_EQ(FormatFloat(-0.1f), "-0.1");
  EXPECT_EQ(FormatFloat(1.7777778f), "1.777778");
  // The exponent 7 is not below the 7 digits allowed, so the exponent form is used, and 1.2345678
  // is rounded to 1.234568.
  EXPECT_EQ(FormatFloat(12345678.0f), "1.234568E+07");
  EXPECT_EQ(FormatFloat(1e-10f), "1E-10");
  EXPECT_EQ(FormatDouble(0.1), "0.1");
  EXPECT_EQ(FormatDouble(1.0 / 3.0), "0.333333333333333");
  EXPECT_EQ(FormatInt32(-42), "-42");
  EXPECT_EQ(FormatUInt64(18446744073709551615u), "18446744073709551615");
}

// Every finite value is written as text that reads back: with 15 (7) significant digits where
// those read back, the value then being the written one to that precision; writing what was read
// gives the same text again.
void ExpectDoublesReadBack() {
  const double max = std::numeric_limits<double>::max();
  const double cases[] = {max,
                          -max,
                          std::nextafter(max, 0.0),
                          1.797693134862315e308,  // the first value that 15 digits round past max
                          1.79769313486231e308,
                          std::numeric_limits<double>::min(),
                          -std::numeric_limits<double>::min(),
                          std::numeric_limits<double>::denorm_min(),
                          -std::numeric_limits<double>::denorm_min(),
                          1e-320,
                          0.0,
                          -0.0,
                          1e15,
                          1e16,
                          999999999999999.0,
                          9999999999999999.0,
                          0.000999999999999999,
                          1e-5,
                          1e22,
                          1e-300,
                          1e300,
                          0.1,
                          -1.0 / 3.0};
  for (double value : cases) {
    const std::string text = FormatDouble(value);
    const std::optional<double> back = ToDouble(text);
    // A failed ASSERT_TRUE returns from this helper only, so the remaining values are skipped
    // while the calling test carries on.
    ASSERT_TRUE(back.has_value()) << "value " << value << " written as \"" << text << "\"";
    // Rounding to 15 digits moves a value by at most half a unit in the last digit, relatively
    // 5e-15 when the value starts with 1. For zero the bound is 0, so it must come back exactly.
    EXPECT_LE(std::fabs(*back - value), std::fabs(value) * 5e-15) << text;
    // -0.0 compares equal to 0.0, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(*back), std::signbit(value)) << text;
    EXPECT_EQ(FormatDouble(*back), text) << "value " << value;
  }
  // 15 digits would give 1.79769313486232E+308, which is too large to read, so the 17-digit form
  // appears.
  EXPECT_EQ(FormatDouble(max), "1.7976931348623157E+308");
  EXPECT_EQ(FormatDouble(-max), "-1.7976931348623157E+308");
  EXPECT_EQ(FormatDouble(1.79769313486231e308), "1.79769313486231E+308") << "15 digits read back";
  // The fifteenth digit is a zero and is dropped, as %G does.
  EXPECT_EQ(FormatDouble(std::numeric_limits<double>::min()), "2.2250738585072E-308");
  EXPECT_EQ(FormatDouble(1e16), "1E+16");
}

void ExpectFloatsReadBack() {
  const float max = std::numeric_limits<float>::max();
  // Unlike the largest double, the largest float rounds down at 7 digits, to 3.402823E+38, and so
  // reads back without the longer form.
  const float cases[] = {max,
                         -max,
                         std::nextafter(max, 0.0f),
                         std::numeric_limits<float>::min(),
                         std::numeric_limits<float>::denorm_min(),
                         0.0f,
                         -0.0f,
                         1e7f,
                         9999999.0f,
                         1e-7f,
                         0.1f};
  for (float value : cases) {
    const std::string text = FormatFloat(value);
    const std::optional<float> back = ToFloat(text);
    ASSERT_TRUE(back.has_value()) << "value " << value << " written as \"" << text << "\"";
    EXPECT_LE(std::fabs(*back - value), std::fabs(value) * 5e-7f) << text;
    EXPECT_EQ(std::signbit(*back), std::signbit(value)) << text;
    EXPECT_EQ(FormatFloat(*back), text) << "value " << value;
  }
}

TEST(VariantFloat, EdgeValuesReadBack) {
  ExpectDoublesReadBack();
  ExpectFloatsReadBack();
}

TEST(VariantLocale, EdgeValuesReadBackInTheCommaLocale) {
  lw::testing::ScopedCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << "no comma-decimal locale installed or buildable";
  ExpectDoublesReadBack();
  ExpectFloatsReadBack();
}

TEST(VariantFloat, LeadingNumberBehavesLikeTheCRuntime) {
  EXPECT_DOUBLE_EQ(LeadingNumberToDouble("1.777777791"), 1.777777791);
  EXPECT_DOUBLE_EQ(LeadingNumberToDouble("  -2.5abc"), -2.5);
  EXPECT_DOUBLE_EQ(LeadingNumberToDouble("+4"), 4.0);
  EXPECT_EQ(LeadingNumberToDouble("abc"), 0.0);
  EXPECT_EQ(LeadingNumberToDouble(""), 0.0);
  // Reading stops at the comma, so the text counts as 1.
  EXPECT_DOUBLE_EQ(LeadingNumberToDouble("1,5"), 1.0);
  EXPECT_EQ(LeadingNumberToDouble("1e999"), HUGE_VAL);
  EXPECT_EQ(LeadingNumberToDouble("1e-999"), 0.0);
}

TEST(VariantLocale, CommaLocaleChangesNothing) {
  lw::testing::ScopedCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << "no comma-decimal locale installed or buildable";
  char printed[32];
  std::snprintf(printed, sizeof(printed), "%.1f", 1.5);
  // Printing 1,5 through snprintf proves that the locale is active; otherwise the checks below
  // could pass without showing anything.
  ASSERT_STREQ(printed, "1,5") << "the locale did not take effect";

  EXPECT_EQ(ToFloat("1.5"), 1.5f);
  EXPECT_EQ(ToFloat("1,5"), std::nullopt);
  EXPECT_EQ(ToDouble("2.25"), 2.25);
  EXPECT_DOUBLE_EQ(LeadingNumberToDouble("0.75"), 0.75);
  EXPECT_EQ(FormatFloat(0.5f), "0.5");
  EXPECT_EQ(FormatDouble(-1234.5), "-1234.5");
  // No grouping mark appears, although the active C++ locale asks for groups of three.
  EXPECT_EQ(FormatInt32(1234567), "1234567");
  std::string fixed;
  AppendFixed(fixed, -0.5, 9);
  EXPECT_EQ(fixed, "-0.500000000");
}

TEST(VariantFixed, MatchesPrintfInTheCLocale) {
  // 1e-12 vanishes at 9 decimals and gives 0.000000000, while -1e20 needs 21 digits before the
  // point.
  for (double value : {0.0, 1.0, -0.5, 1.777777791, 123456.789, 1e-12, -1e20}) {
    char expected[128];
    std::snprintf(expected, sizeof(expected), "%1.9f", value);
    std::string fixed;
    AppendFixed(fixed, value, 9);
    EXPECT_EQ(fixed, expected);
  }
}

}  // namespace
}  // namespace lwos::xml
