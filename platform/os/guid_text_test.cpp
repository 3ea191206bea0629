/*
 * Checks the text form in both directions against one known GUID, then feeds the parser near
 * misses that each break one rule.
 */
#include "platform/os/guid_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lwos {
namespace {

// The display-adapter class GUID with its Windows value.
constexpr GUID kDisplayClass = {
    0x4D36E968, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

TEST(GuidText, RegistryFormRoundTrips) {
  const std::u16string text = StringFromGuid(kDisplayClass);
  EXPECT_EQ(text, u"{4D36E968-E325-11CE-BFC1-08002BE10318}");
  GUID back{};
  ASSERT_TRUE(GuidFromString(text, &back));
  // Comparing raw bytes works because the fields fill all 16 bytes, with no padding.
  EXPECT_EQ(std::memcmp(&back, &kDisplayClass, sizeof(GUID)), 0);
  ASSERT_TRUE(GuidFromString(u"{4d36e968-e325-11ce-bfc1-08002be10318}", &back));
  EXPECT_EQ(std::memcmp(&back, &kDisplayClass, sizeof(GUID)), 0);
}

TEST(GuidText, OtherFormsAreRefused) {
  GUID guid = kDisplayClass;
  // The "1031X" text passes the length and punctuation checks and fails only at the last digit
  // pair; the one with the moved hyphen has the right length but fails at position 9.
  for (const char16_t* bad :
       {u"4D36E968-E325-11CE-BFC1-08002BE10318", u"{4D36E968-E325-11CE-BFC1-08002BE1031}",
        u"{4D36E968-E325-11CE-BFC1-08002BE1031X}", u"{4D36E968E325-11CE-BFC1-08002BE10318-}", u"",
        u"{4D36E968-E325-11CE-BFC1-08002BE10318}x"}) {
    GUID out{};
    EXPECT_FALSE(GuidFromString(bad, &out));
  }
  EXPECT_FALSE(GuidFromString(u"{4D36E968-E325-11CE-BFC1-08002BE10318}", nullptr));
  EXPECT_EQ(std::memcmp(&guid, &kDisplayClass, sizeof(GUID)), 0);
}

}  // namespace
}  // namespace lwos
