// The image-generator view template language: parts, tokens, comments and number formats.
#include "core/api/exports/ig_view_template.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

SLWIGChannelValues Values(const char* name, double aX) {
  SLWIGChannelValues v;
  v.name = name;
  v.aX = aX;
  v.sizeH = 2.0;
  v.sizeV = 1.0;
  v.centerH = 0.25;
  return v;
}

// Begin, one channel per value, footer.
std::string Interpret(const std::string& text, std::initializer_list<SLWIGChannelValues> channels) {
  IGViewTemplate t(text);
  std::string out;
  t.Begin(&out);
  for (const auto& v : channels) t.Channel(v, &out);
  t.Footer(&out);
  return out;
}

TEST(IGViewTemplateTest, PartsCommentsAndDirectives) {
  const std::string text =
      "${!header}\nH ${date,X%%Y}\n${!channel}\n[${name}]${aX}#c\nx=${aX,8.2}# note\n"
      "plain # keep\n${!footer}\nF${bogus}\n";
  EXPECT_EQ(Interpret(text, {Values("V", 1.5)}), "H X%Y\n[V]1.50000x=    1.50plain \nF\n");
  // No channel reached the footer: none is written.
  EXPECT_EQ(Interpret(text, {}), "H X%Y\n");
  // Two channels, each up to the footer, then the footer once.
  EXPECT_EQ(Interpret("${!header}\n${!channel}\n${name};${!footer}\n[end]",
                      {Values("a", 0), Values("b", 0)}),
            "a;b;[end]");
}

TEST(IGViewTemplateTest, EdgeCasesOfTheLanguage) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      // A "!channel" in the settings part keeps the line end after it for every channel.
      {"${!channel}\n${name}", "\nV\nV"},
      // No channel part: the header only.
      {"${!header}\nHead\n", "Head\n"},
      // A '$' without '{' is text, and so is the character after it.
      {"${!header}\na$b$${name}\n${!channel}\n", "a$b$${name}\n"},
      // Settings drop the text before their tokens but keep a comment's.
      {"set ${!angles,deg}\nkept # comment\n${!header}\nH\n", "\nkept H\n"},
      // A comment line after an ordinary line leaves an empty line.
      {"${!header}\nA\n# gone\nB\n", "A\n\nB\n"},
      // A comment that reaches the end ends everything.
      {"${!header}\nA # no line end", "A "},
      // An unclosed token counts as one with an empty key ("!header" in the settings).
      {"${ # broken\nH\n", "H\n"},
      // Keys match as leading parts: "na" is "name", an empty key is "date" in the channel.
      {"${!channel}\n${na}|${aspect,.1}|${fovHC,.2}|${offsetH}",
       "\nV|2.0|0.00|0.50000\nV|2.0|0.00|0.50000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Interpret(c.text, {Values("V", 0), Values("V", 0)}), c.expected);
  }
}

TEST(IGViewTemplateTest, SettingsChooseOrderAndUnit) {
  struct Case {
    const char* text;
    ELWRotationOrder order;
    double factor;
  } cases[] = {
      {"", ELWRotationOrder::YXZ, 180.0 / std::numbers::pi},
      {"${!rotationOrder,ZYXabc}${!angles,rad}", ELWRotationOrder::ZYX, 1.0},
      {"${!rotationOrder,XY}${!angles,deg}", ELWRotationOrder::YXZ, 180.0 / std::numbers::pi},
      {"${!angles,radian}${!angles,foo}${!rotationOrder}", ELWRotationOrder::YXZ, 1.0},
      {"${!rotationOrder,XZY}${!header}${!rotationOrder,XYZ}", ELWRotationOrder::XZY,
       180.0 / std::numbers::pi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IGViewTemplate t(c.text);
    std::string out;
    t.Begin(&out);
    EXPECT_EQ(t.RotationOrder(), c.order);
    EXPECT_DOUBLE_EQ(t.AngleFactor(), c.factor);
  }
}

TEST(IGViewTemplateTest, NumberFormatsTakeOnlyFlagsWidthAndPrecision) {
  struct Case {
    const char* parameter;
    const char* format;
  } cases[] = {
      {"", "%.5f"},
      {"0.5", "%0.5f"},
      {"8.2", "%8.2f"},
      {"-08.3", "%-08.3f"},
      {"+ #3", "%+ #3f"},
      {"%n", "%.5f"},
      {"5s", "%.5f"},
      {"*", "%.5f"},
      {"1.2.3", "%.5f"},
      {"0000999.999", "%0000999.999f"},
      {"1234.5", "%.5f"},
      {"1.2345", "%.5f"},
      {"123456789012345678", "%.5f"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberFormat(c.parameter), c.format) << c.parameter;
}

// The numbers of a view file have their point whatever the user's locale.
TEST(IGViewTemplateTest, ACommaLocaleWritesTheSameNumbers) {
  const std::string text = "${!channel}\n${aX}|${aX,+08.3}|${sizeH, 5.1}\n";
  const std::string before = Interpret(text, {Values("a", -1.25)});
  lw::testing::ScopedCommaLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
  EXPECT_EQ(Interpret(text, {Values("a", -1.25)}), before);
  EXPECT_EQ(before, "\n-1.25000|-001.250|  2.0\n");
}

}  // namespace
}  // namespace lw
