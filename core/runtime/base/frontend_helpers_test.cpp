#include "core/runtime/base/frontend_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/os/sync.h"

namespace lw {
namespace {

TEST(EnsureWideBuffer, KeepsGrowsAndFrees) {
  char16_t* buffer = nullptr;
  uint32_t capacity = 0;
  ASSERT_EQ(EnsureWideBuffer(&buffer, 20, &capacity), 1);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(capacity, 20u);
  std::memcpy(buffer, u"keep me", 8 * sizeof(char16_t));

  // Room enough: the same buffer with its contents.
  char16_t* before = buffer;
  ASSERT_EQ(EnsureWideBuffer(&buffer, 10, &capacity), 1);
  EXPECT_EQ(buffer, before);
  EXPECT_EQ(capacity, 20u);
  EXPECT_EQ(std::u16string(buffer), u"keep me");
  ASSERT_EQ(EnsureWideBuffer(&buffer, 20, &capacity), 1);
  EXPECT_EQ(buffer, before);

  // Too small: replaced, capacity the new size; every character of it can be written.
  ASSERT_EQ(EnsureWideBuffer(&buffer, 30, &capacity), 1);
  EXPECT_EQ(capacity, 30u);
  for (uint32_t i = 0; i < capacity; ++i) buffer[i] = u'x';

  ASSERT_EQ(EnsureWideBuffer(&buffer, 0, &capacity), 1);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(capacity, 0u);
  EXPECT_EQ(EnsureWideBuffer(nullptr, 4, &capacity), 0);
  EXPECT_EQ(EnsureWideBuffer(&buffer, 4, nullptr), 0);
}

TEST(EnsureByteBuffer, SameRulesForBytes) {
  char* buffer = nullptr;
  uint32_t capacity = 0;
  ASSERT_EQ(EnsureByteBuffer(&buffer, 16, &capacity), 1);
  EXPECT_EQ(capacity, 16u);
  std::memset(buffer, 'a', 16);
  ASSERT_EQ(EnsureByteBuffer(&buffer, 8, &capacity), 1);
  EXPECT_EQ(buffer[7], 'a');
  EXPECT_EQ(capacity, 16u);
  ASSERT_EQ(EnsureByteBuffer(&buffer, 17, &capacity), 1);
  EXPECT_EQ(capacity, 17u);
  buffer[16] = 'z';
  ASSERT_EQ(EnsureByteBuffer(&buffer, 0, &capacity), 1);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(capacity, 0u);
}

TEST(FreeCompletionObject, ClosesTheEventAndFreesTheObject) {
  auto* completion = new SLWCompletion();
  ASSERT_EQ(completion->Create(completion), 1);
  const lwos::HANDLE event = completion->event;
  ASSERT_NE(event, nullptr);
  FreeCompletionObject(completion);
  // The handle is closed: waiting on it fails instead of timing out.
  EXPECT_EQ(lwos::WaitForSingleObject(event, 0), lwos::WAIT_FAILED);
  FreeCompletionObject(new SLWCompletion());  // without event
  FreeCompletionObject(nullptr);
}

struct NameHolder {
  int32_t before = 0x11111111;
  char name[72];
  char16_t wideName[72];
  int32_t after = 0x22222222;
};

TEST(SetNameNarrowWide, BothFormsAndTheirBounds) {
  NameHolder holder;
  std::memset(holder.name, 'q', sizeof(holder.name));
  std::memset(holder.wideName, 0x71, sizeof(holder.wideName));
  SetNameNarrowWide(&holder, "Proj\xC3\xA9ktor");  // UTF-8 e-acute
  EXPECT_STREQ(holder.name, "Proj\xC3\xA9ktor");
  EXPECT_EQ(std::u16string(holder.wideName), u"Proj\u00E9ktor");
  for (size_t i = std::u16string(holder.wideName).size(); i < 72; ++i) {
    EXPECT_EQ(holder.wideName[i], 0);
  }

  // A name of 72 characters without terminator: both fields full, nothing read past 72 bytes and
  // nothing written outside the fields.
  char unterminated[72];
  std::memset(unterminated, 'n', sizeof(unterminated));
  SetNameNarrowWide(&holder, unterminated);
  EXPECT_EQ(std::memcmp(holder.name, unterminated, 72), 0);
  for (char16_t c : holder.wideName) EXPECT_EQ(c, u'n');
  EXPECT_EQ(holder.before, 0x11111111);
  EXPECT_EQ(holder.after, 0x22222222);

  SetNameNarrowWide(&holder, nullptr);
  for (char c : holder.name) EXPECT_EQ(c, 0);
  for (char16_t c : holder.wideName) EXPECT_EQ(c, 0);
  SetNameNarrowWide(static_cast<NameHolder*>(nullptr), "x");
}

TEST(MatMul3x3T, ProductOfTheTransposedFirstMatrix) {
  const double q[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  const double r[9] = {2, 0, 1, -1, 3, 0, 0.5, 1, -2};
  // q^T = {{1,4,7},{2,5,8},{3,6,10}}; worked by hand.
  const double expected[9] = {
      1 * 2 + 4 * -1 + 7 * 0.5,  1 * 0 + 4 * 3 + 7 * 1,  1 * 1 + 4 * 0 + 7 * -2,
      2 * 2 + 5 * -1 + 8 * 0.5,  2 * 0 + 5 * 3 + 8 * 1,  2 * 1 + 5 * 0 + 8 * -2,
      3 * 2 + 6 * -1 + 10 * 0.5, 3 * 0 + 6 * 3 + 10 * 1, 3 * 1 + 6 * 0 + 10 * -2};
  double result[10];
  result[9] = 42.0;
  EXPECT_EQ(MatMul3x3T(result, q, r), result + 9);
  for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(result[k], expected[k]) << k;
  EXPECT_EQ(result[9], 42.0);

  // With the identity as r the result is q transposed.
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  MatMul3x3T(result, q, identity);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_EQ(result[3 * i + j], q[3 * j + i]);
  }
}

}  // namespace
}  // namespace lw
