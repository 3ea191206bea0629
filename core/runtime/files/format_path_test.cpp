#include "core/runtime/files/format_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace lw {
namespace {

// A path buffer with guard bytes behind it: a write past the 260 characters shows in the guard
// (and under the address sanitizer as an overflow of the whole object only past the guard).
struct GuardedPath {
  char path[kFormatPathLength];
  char guard[32];

  GuardedPath() {
    std::memset(path, '#', sizeof path);
    std::memset(guard, 'G', sizeof guard);
  }
  bool GuardIntact() const {
    for (char c : guard) {
      if (c != 'G') return false;
    }
    return true;
  }
};

TEST(FormatPath, FormatsThroughTheTemplateDialect) {
  struct Case {
    const char* what;
    std::string_view format;
    std::initializer_list<lwos::xml::TemplateArg> args;
    const char* expected;
  } cases[] = {
      {"folder and name", "%s/%s_%.2i.bmp", {"/tmp/save", "Grid", 3}, "/tmp/save/Grid_03.bmp"},
      {"a 64-bit counter padded",
       "frame_%.20I64u.raw",
       {uint64_t{42}},
       "frame_00000000000000000042.raw"},
      {"a percent sign", "%i%%.txt", {50}, "50%.txt"},
      {"no conversion", "plain.txt", {}, "plain.txt"},
      {"an empty template", "", {}, ""},
      {"an empty text argument", "%s", {""}, ""},
  };
  for (const Case& c : cases) {
    GuardedPath out;
    EXPECT_EQ(FormatPath(out.path, c.format, c.args), 1) << c.what;
    EXPECT_STREQ(out.path, c.expected) << c.what;
    EXPECT_TRUE(out.GuardIntact()) << c.what;
  }
}

TEST(FormatPath, TheLongestPathFitsAndOneMoreIsRefusedWithAnEmptyBuffer) {
  const std::string longest(kFormatPathLength - 1, 'a');
  const std::string tooLong(kFormatPathLength, 'a');
  const std::string huge(100000, 'b');
  struct Case {
    const char* what;
    const std::string& text;
    int expected;
  } cases[] = {
      {"259 characters", longest, 1},
      {"260 characters", tooLong, 0},
      {"100000 characters", huge, 0},
  };
  for (const Case& c : cases) {
    GuardedPath out;
    EXPECT_EQ(FormatPath(out.path, "%s", {std::string_view(c.text)}), c.expected) << c.what;
    EXPECT_TRUE(out.GuardIntact()) << c.what;
    if (c.expected == 1) {
      EXPECT_EQ(std::strlen(out.path), c.text.size()) << c.what;
    } else {
      EXPECT_EQ(out.path[0], '\0') << c.what << ": no cut path is left behind";
    }
  }
  // Long through the template itself, and through a padded number.
  GuardedPath out;
  EXPECT_EQ(FormatPath(out.path, std::string_view(huge), {}), 0);
  EXPECT_EQ(FormatPath(out.path, "%0300i", {1}), 0);
  EXPECT_EQ(out.path[0], '\0');
  EXPECT_TRUE(out.GuardIntact());
}

TEST(FormatPath, UnterminatedInputsAreReadOnlyWithinTheirLength) {
  // Neither the template nor the text argument has a terminating zero; what follows them in
  // memory must not reach the path.
  struct Unterminated {
    char format[6];  // "%s.bmp" without its zero
    char text[4];    // "grid" without its zero
    char after[8];
  } input;
  std::memcpy(input.format, "%s.bmp", 6);
  std::memcpy(input.text, "grid", 4);
  std::memcpy(input.after, "TRAILER", 8);
  GuardedPath out;
  EXPECT_EQ(FormatPath(out.path, std::string_view(input.format, sizeof input.format),
                       {std::string_view(input.text, sizeof input.text)}),
            1);
  EXPECT_STREQ(out.path, "grid.bmp");
  EXPECT_TRUE(out.GuardIntact());

  // A heap block of exactly the text's length, no zero: the sanitizer sees any read past it.
  auto exact = std::make_unique<char[]>(300);
  std::memset(exact.get(), 'c', 300);
  EXPECT_EQ(FormatPath(out.path, "%s", {std::string_view(exact.get(), 300)}), 0);
  EXPECT_EQ(FormatPath(out.path, "%s", {std::string_view(exact.get(), 200)}), 1);
  EXPECT_EQ(std::strlen(out.path), 200u);
  EXPECT_TRUE(out.GuardIntact());
}

TEST(FormatPath, RefusedTemplatesAndZerosLeaveAnEmptyBuffer) {
  const char withZero[] = {'a', '\0', 'b'};
  struct Case {
    const char* what;
    std::string_view format;
    std::initializer_list<lwos::xml::TemplateArg> args;
  } cases[] = {
      {"a missing argument", "%s/%i", {"folder"}},
      {"a surplus argument", "%s", {"a", "b"}},
      {"text for a number", "%i", {"seven"}},
      {"an unknown conversion", "%q", {1}},
      {"a template ending in a percent sign", "name%", {}},
      {"a zero inside the text", "%s", {std::string_view(withZero, sizeof withZero)}},
  };
  for (const Case& c : cases) {
    GuardedPath out;
    EXPECT_EQ(FormatPath(out.path, c.format, c.args), -1) << c.what;
    EXPECT_EQ(out.path[0], '\0') << c.what;
    EXPECT_TRUE(out.GuardIntact()) << c.what;
  }
}

}  // namespace
}  // namespace lw
