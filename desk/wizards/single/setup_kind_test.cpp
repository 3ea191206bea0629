// The setup kinds of the first step against the core's methods and variant bits.
#include "desk/wizards/single/setup_kind.h"

#include <gtest/gtest.h>

namespace lumadesk {
namespace {

TEST(SetupKind, MethodsAndVariantsMapBothWays) {
  const struct {
    int32_t method, flags, kind;
  } cases[] = {{0, 0, 0},
               {1, 0, 1},
               {2, 0, 2},
               {2, kVariantFlat, 3},
               {2, kVariantCurved, 4},
               {2, kVariantFlat | kVariantCurved, 3},
               {3, 0, 5},
               {4, 0, 6},
               {5, 0, 7},
               {6, 0, 8},
               {7, 0, 9},
               {8, 0, 10},
               {-1, 0, 10}};
  for (const auto& c : cases) {
    EXPECT_EQ(SetupKindFromMethod(c.method, c.flags), c.kind) << c.method << " " << c.flags;
  }
  for (int32_t kind = 0; kind <= 9; ++kind) {
    int32_t method = -5;
    int32_t flags = 0x10 | kVariantFlat | kVariantCurved;
    ASSERT_EQ(MethodFromSetupKind(&method, &flags, kind), 1) << kind;
    EXPECT_EQ(SetupKindFromMethod(method, flags), kind) << "round trip of " << kind;
    EXPECT_EQ(flags & 0x10, 0x10) << "other bits are kept";
  }
  // Kind 4 clears the flat bit and sets the curved one.
  int32_t method = 0;
  int32_t flags = kVariantFlat | 0x1;
  ASSERT_EQ(MethodFromSetupKind(&method, &flags, 4), 1);
  EXPECT_EQ(method, 2);
  EXPECT_EQ(flags, kVariantCurved | 0x1);
  // An unknown kind changes nothing.
  method = 6;
  flags = 0x8004;
  EXPECT_EQ(MethodFromSetupKind(&method, &flags, 10), 0);
  EXPECT_EQ(method, 6);
  EXPECT_EQ(flags, 0x8004);
}

}  // namespace
}  // namespace lumadesk
