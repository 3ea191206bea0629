#include "core/runtime/base/fixed_text.h"

#include <gtest/gtest.h>

#include <string>

namespace lw {
namespace {

TEST(FixedText, StoreCutsOneShortOfTheEndAndZeroFillsTheRest) {
  char field[6];
  std::fill(std::begin(field), std::end(field), 'x');
  EXPECT_TRUE(StoreFixedText(field, "abc"));
  EXPECT_EQ(std::string(field, 6), std::string("abc\0\0\0", 6));
  EXPECT_TRUE(StoreFixedText(field, "abcde"));
  EXPECT_EQ(FieldView(field), "abcde");
  EXPECT_FALSE(StoreFixedText(field, "abcdefgh")) << "cut";
  EXPECT_EQ(FieldView(field), "abcde");
  EXPECT_EQ(field[5], 0);

  char16_t wide[4];
  EXPECT_TRUE(StoreFixedText(wide, u""));
  EXPECT_EQ(FieldView(wide), u"");
  // A field without a terminator is viewed no further than its end.
  const char full[3] = {'a', 'b', 'c'};
  EXPECT_EQ(FieldView(full), "abc");
}

}  // namespace
}  // namespace lw
