#include "platform/os/utf_text.h"

#include <gtest/gtest.h>

namespace lwos {
namespace {

TEST(UtfText, RoundTripsAndReplacesInvalidSequences) {
  const std::u16string wide = u"Kalibrierung \u00fc\u20ac \U0001F600";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(wide)), wide);
  EXPECT_EQ(Utf16ToUtf8(u"a\u00e9"), "a\xc3\xa9");
  EXPECT_EQ(Utf8ToUtf16("a\xff"
                        "b"),
            u"a\ufffd"
            u"b");
  EXPECT_EQ(Utf8ToUtf16("\xe2\x82"), u"\ufffd\ufffd") << "truncated sequence";
  const std::u16string lone = {u'x', static_cast<char16_t>(0xD800)};
  EXPECT_EQ(Utf16ToUtf8(lone), "x\xef\xbf\xbd");
  std::string out = "kept";
  EXPECT_FALSE(Utf16ToUtf8Strict(lone, &out));
  EXPECT_EQ(out, "kept");
  EXPECT_TRUE(Utf16ToUtf8Strict(u"ok", &out));
  EXPECT_EQ(out, "ok");
}

TEST(UtfText, ValidUtf8IsTextThatReadsBackAsItWas) {
  for (const char* valid :
       {"", "plain", "Caf\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xef\xbf\xbd"}) {
    EXPECT_TRUE(IsValidUtf8(valid)) << valid;
  }
  for (const char* invalid :
       {"Caf\xe9", "\xe2\x82", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80", "a\xff"}) {
    EXPECT_FALSE(IsValidUtf8(invalid)) << invalid;
  }
}

TEST(UtfText, Utf32ForWideLibraryText) {
  const std::u16string text = u"a\u00e4\U0001F600z";
  EXPECT_EQ(Utf16ToUtf32(text), U"a\u00e4\U0001F600z");
  EXPECT_EQ(Utf32ToUtf16(Utf16ToUtf32(text)), text);
  EXPECT_EQ(Utf16ToUtf32(std::u16string(1, u'\xD800') + u"x"), U"\uFFFDx") << "unpaired";
  EXPECT_EQ(Utf32ToUtf16(std::u32string{0x110000, 0xDC00, U'b'}), u"\uFFFD\uFFFDb");
}

}  // namespace
}  // namespace lwos
