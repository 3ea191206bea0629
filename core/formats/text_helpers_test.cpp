/*
 * Checks the text helpers against literal inputs and expected results, with the weight on limits
 * and malformed text. VersionOf, Decode and Split wrap the calls that need a document, a target
 * buffer or a writable text, and return plain values to compare. Several tests reuse a variable
 * from one call to the next, so the order of their statements matters.
 */
#include "core/formats/text_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace lw {
namespace {

using lwos::xml::Document;

SLWFileVersion VersionOf(const char* xml) {
  Document document;
  EXPECT_TRUE(document.LoadXml(std::string_view(xml)));
  // Starting from nines shows that parts absent from the XML are really set to 0.
  SLWFileVersion version{9, 9, 9, 9};
  EXPECT_EQ(ReadVersionBuild(document.DocumentElement(), &version), 1);
  return version;
}

TEST(VersionBuild, SplitsTheVersionAndTakesTheBuild) {
  struct Case {
    const char* xml;
    SLWFileVersion expected;
  };
  const Case cases[] = {
      {R"(<File version="3.3.1"/>)", {3, 3, 1, 0}},
      {R"(<File version="3.3"/>)", {3, 3, 0, 0}},
      {R"(<File version="3.3.1.7"/>)", {3, 3, 1, 0}},
      {R"(<File version="10.2"/>)", {10, 2, 0, 0}},
      {R"(<File version="10.2" build="6231"/>)", {10, 2, 0, 6231}},
      {R"(<File build=""/>)", {0, 0, 0, 0}},
      {R"(<File version="x.2"/>)", {0, 2, 0, 0}},
      // Longer than 31 characters: taken as absent.
      {R"(<File version="1.2.3                             x" build="00000000000000000000000000000007"/>)",
       {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const SLWFileVersion v = VersionOf(c.xml);
    EXPECT_EQ(v.major, c.expected.major) << c.xml;
    EXPECT_EQ(v.minor, c.expected.minor) << c.xml;
    EXPECT_EQ(v.patch, c.expected.patch) << c.xml;
    EXPECT_EQ(v.build, c.expected.build) << c.xml;
  }
  // An empty node must return 0 and still clear the old values.
  SLWFileVersion version{1, 2, 3, 4};
  EXPECT_EQ(ReadVersionBuild(lwos::xml::Node(), &version), 0);
  EXPECT_EQ(version.major + version.minor + version.patch + version.build, 0);
}

TEST(TextHelpers, BracketGroupsAndTokens) {
  const char* text = "x [  12 ] [   ] [3.5]";
  const char* start = nullptr;
  const char* end = nullptr;
  size_t length = 0;
  ASSERT_TRUE(FindBracketGroup(text, &start, &end, &length));
  EXPECT_EQ(std::string(start, length), "12");
  int32_t value = 0;
  EXPECT_EQ(ParseIntToken(start, start + length, &value), 1);
  EXPECT_EQ(value, 12);
  // The failed call leaves start and end as they were, so end still marks the first group's
  // bracket.
  EXPECT_FALSE(FindBracketGroup(end + 1, &start, &end, &length));  // only spaces
  // Offset 10 is the opening bracket of the blank group; the search for its closing bracket leads
  // on to the third group.
  ASSERT_TRUE(FindBracketGroup(std::strchr(text + 10, ']') + 1, &start, &end, &length));
  float f = 0;
  EXPECT_EQ(ParseFloatToken(start, start + length, &f), 1);
  EXPECT_EQ(f, 3.5f);
  EXPECT_FALSE(FindBracketGroup("[1", &start, &end, &length));
  EXPECT_FALSE(FindBracketGroup("1]", &start, &end, &length));
  // Only the first 31 characters of a token count.
  const std::string longToken = std::string(31, '1') + "999";
  EXPECT_EQ(ParseIntToken(longToken.data(), longToken.data() + longToken.size(), &value), 1);
  EXPECT_EQ(value, 2147483647);
  // The 4 is the 31st character and the 5 the 32nd, so the value is 4 and not 45.
  const std::string digits =
      "0000000000000000000000000000004"
      "5";
  EXPECT_EQ(ParseIntToken(digits.data(), digits.data() + digits.size(), &value), 1);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(ParseIntToken(digits.data(), digits.data(), &value), 0);
}

std::string Decode(const char* text, int plus, int slash, size_t capacity = 64,
                   bool* complete = nullptr) {
  // The filler is not zero, so the decoded text ends where PercentDecode put a zero byte and not
  // by luck.
  std::vector<char> buffer(capacity, 'Z');
  SLWPercentDecodeTarget target;
  target.text = buffer.data();
  target.capacity = capacity;
  target.plusToSpace = plus;
  target.slashToBackslash = slash;
  const bool all = PercentDecode(&target, text, std::strlen(text));
  if (complete != nullptr) *complete = all;
  // The conversion to a string stops at the first zero byte, so anything decoded after an invalid
  // pair doesn't show.
  return buffer.data();
}

TEST(TextHelpers, PercentDecode) {
  EXPECT_EQ(Decode("a%20b+c/d", 1, 1), "a b c\\d");
  EXPECT_EQ(Decode("a%20b+c/d", 0, 0), "a b+c/d");
  EXPECT_EQ(Decode("50%", 0, 0), "50%");
  EXPECT_EQ(Decode("a%zzb", 0, 0), "a");  // an invalid pair ends the text
  bool complete = true;
  // Capacity 4 holds three characters and the terminator: "abcdef" is cut and reported as
  // incomplete, while "abc" just fits and counts as complete.
  EXPECT_EQ(Decode("abcdef", 0, 0, 4, &complete), "abc");
  EXPECT_FALSE(complete);
  EXPECT_EQ(Decode("abc", 0, 0, 4, &complete), "abc");
  EXPECT_TRUE(complete);

  char buffer[8] = "ab";
  // The first 0 is clearFirst, so the decoded A lands behind the "ab" already in the buffer.
  SLWPercentDecodeTarget append{buffer, sizeof(buffer), 0, 0, 0};
  EXPECT_TRUE(PercentDecode(&append, "%41", 3));
  EXPECT_STREQ(buffer, "abA");
  EXPECT_FALSE(PercentDecode(&append, nullptr, 3));
  EXPECT_FALSE(PercentDecode(nullptr, "a", 1));
}

TEST(TextHelpers, ClampDateFields) {
  lwos::SYSTEMTIME t{};
  t.wMonth = 13;
  t.wDayOfWeek = 9;
  EXPECT_EQ(ClampDateFields(&t), 0);
  EXPECT_EQ(t.wMonth, 12);
  EXPECT_EQ(t.wDayOfWeek, 6);
  // The first call brought both fields into range, so a second one has nothing to change and
  // returns 1.
  EXPECT_EQ(ClampDateFields(&t), 1);
  t.wMonth = 0;
  EXPECT_EQ(ClampDateFields(&t), 0);
  EXPECT_EQ(t.wMonth, 1);
}

std::vector<std::string> Split(std::string text, int* result = nullptr) {
  SLWArray<char*> args;
  // The splitter writes into its input, so it gets a terminated copy. The strings are copied out
  // before this buffer goes, since the arguments point into it.
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  const int r = SplitArguments(buffer.data(), &args);
  if (result != nullptr) *result = r;
  std::vector<std::string> out;
  for (int32_t i = 0; i < args.count; ++i) out.emplace_back(args.data[i]);
  return out;
}

TEST(TextHelpers, SplitArgumentsFollowsTheCommandLineRules) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Split(R"(-I --plugin-path=./plugins "a b")"),
            (V{"-I", "--plugin-path=./plugins", "a b"}));
  EXPECT_EQ(Split("  \t "), V{});
  // Three backslashes before a quote leave one backslash and a literal quote, so the b joins the
  // same argument. The two before the closing quote of x become one, and that quote still ends the
  // quoted part.
  EXPECT_EQ(Split(R"(a\\\"b c\d "x\\" y)"), (V{R"(a\"b)", R"(c\d)", R"(x\)", "y"}));
  // Quotes in the middle of a word vanish without splitting it, but a pair standing alone makes an
  // empty argument.
  EXPECT_EQ(Split(R"(a""b "" c)"), (V{"ab", "", "c"}));
  int result = -1;
  // 511 characters are the longest argument accepted; one more fails the whole call and drops the
  // valid b as well.
  EXPECT_EQ(Split(std::string(511, 'a') + " b", &result).size(), 2u);
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(Split(std::string(512, 'a') + " b", &result).empty());
  EXPECT_EQ(result, 0);
  SLWArray<char*> args;
  EXPECT_EQ(SplitArguments(nullptr, &args), 1);
  EXPECT_EQ(args.count, 0);
}

TEST(TextHelpers, TransliterateUmlauts) {
  char16_t target[kTransliterateUnits];
  ASSERT_EQ(TransliterateUmlauts(target, u"Gr\u00f6\u00dfe \u00c4\u00d6\u00dc\u00e4\u00fc"), 1);
  EXPECT_EQ(std::u16string(target), u"Groesse AeOeUeaeue");
  // 127 umlauts: at most 127 units, the last pair cut to its first letter.
  const std::u16string many(127, u'\u00e4');
  // 63 umlauts fill 126 units, so the 64th has room for its a only.
  ASSERT_EQ(TransliterateUmlauts(target, many.c_str()), 1);
  const std::u16string out(target);
  EXPECT_EQ(out.size(), 127u);
  EXPECT_EQ(out.back(), u'a');
  EXPECT_EQ(TransliterateUmlauts(nullptr, u"a"), 0);
  EXPECT_EQ(TransliterateUmlauts(target, nullptr), 0);
}

}  // namespace
}  // namespace lw
