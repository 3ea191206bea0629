/*
 * Checks the template formatter mostly against the C library's own snprintf, so that expected text
 * is computed rather than typed in. The remaining tests use literal results for the text
 * conversions, refusals for arguments that do not fit, and a run under a comma locale. The
 * snprintf comparisons rely on the process being in the "C" locale, so the locale test holds its
 * change in a scoped object.
 */
#include "platform/xml/text_template.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/xml/comma_locale_test_support.h"

namespace lwos::xml {
namespace {

TEST(TextTemplate, MatchesPrintfInTheCLocale) {
  std::string out;
  ASSERT_TRUE(AppendTemplate(
      out, "<a w=\"%u\" t=\"%i\" r=\"%1.9f\" p=\"%.20I64u\" s=\"%s\" %%/>\n",
      {uint32_t{4294967295u}, int32_t{-7}, 1.7777778f, uint64_t{140737488355328u}, "x"}));
  char expected[256];
  // The 64-bit argument is written with %llu here since I64 is no standard printf prefix.
  std::snprintf(expected, sizeof(expected),
                "<a w=\"%u\" t=\"%i\" r=\"%1.9f\" p=\"%.20llu\" s=\"%s\" %%/>\n", 4294967295u, -7,
                static_cast<double>(1.7777778f), 140737488355328ull, "x");
  EXPECT_EQ(out, expected);

  // AppendTemplate adds to out, so the earlier text has to go first.
  out.clear();
  ASSERT_TRUE(AppendTemplate(out, "[%5i|%-5i|%05i|%3u|%.3f|%f]",
                             {int32_t{42}, int32_t{42}, int32_t{-42}, uint32_t{7}, -0.5, 2.0}));
  std::snprintf(expected, sizeof(expected), "[%5i|%-5i|%05i|%3u|%.3f|%f]", 42, 42, -42, 7u, -0.5,
                2.0);
  EXPECT_EQ(out, expected);
}

// The flags a user's number format may carry come out as printf gives them in the "C" locale,
// also for a precision far beyond the digits a double holds.
TEST(TextTemplate, SignPointAndWideFormatsMatchPrintf) {
  const char* formats[] = {"%+.2f", "% .2f",  "%+ 8.1f",   "% 08.1f", "%+08.3f",
                           "%#.0f", "%#3.0f", "%-+8.2f|",  "%+i",     "% i",
                           "%+05i", "%.999f", "%0999.999f"};
  for (const char* format : formats) {
    for (const double value : {0.0, 1.5, -2.25, 1234.5}) {
      std::string out;
      // The last character picks the argument's type; "%-+8.2f|" ends in '|' and so takes the
      // double.
      const bool integer = format[std::strlen(format) - 1] == 'i';
      ASSERT_TRUE(integer ? AppendTemplate(out, format, {static_cast<int32_t>(value)})
                          : AppendTemplate(out, format, {value}))
          << format;
      // 1234.5 with 999 decimals needs 1004 characters, which also takes AppendFixed past its
      // 400-byte local buffer.
      std::vector<char> expected(3000);
      if (integer) {
        std::snprintf(expected.data(), expected.size(), format, static_cast<int32_t>(value));
      } else {
        std::snprintf(expected.data(), expected.size(), format, value);
      }
      EXPECT_EQ(out, expected.data()) << format << " " << value;
    }
  }
}

TEST(TextTemplate, OtherWidthTextTakesATextArgument) {
  std::string out;
  ASSERT_TRUE(AppendTemplate(out, "[%S|%-4S|%.2S]", {"ab", "c", "xyz"}));
  EXPECT_EQ(out, "[ab|c   |xy]");
  out.clear();
  EXPECT_FALSE(AppendTemplate(out, "%S", {int32_t{1}}));
}

TEST(TextTemplate, RefusesMismatchedArguments) {
  std::string out;
  EXPECT_FALSE(AppendTemplate(out, "%i %i", {int32_t{1}}));
  EXPECT_FALSE(AppendTemplate(out, "%i", {int32_t{1}, int32_t{2}}));
  EXPECT_FALSE(AppendTemplate(out, "%f", {int32_t{1}}));
  EXPECT_FALSE(AppendTemplate(out, "%i", {1.0}));
  EXPECT_FALSE(AppendTemplate(out, "%x", {int32_t{1}}));
  // The format ends right after the percent sign, so there is no conversion to read.
  EXPECT_FALSE(AppendTemplate(out, "%", {}));
}

TEST(TextTemplate, CommaLocaleChangesNothing) {
  lw::testing::ScopedCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << "no comma-decimal locale installed or buildable";
  std::string out;
  // A stream using this locale's grouping would write 1.234.567; here the digits stay unbroken.
  ASSERT_TRUE(AppendTemplate(out, "%1.9f %i", {-0.5f, int32_t{1234567}}));
  EXPECT_EQ(out, "-0.500000000 1234567");
}

}  // namespace
}  // namespace lwos::xml
