#include "platform/os/heap_release.h"

#include <gtest/gtest.h>

#include "platform/os/heap_release_test_support.h"

namespace lwos {
namespace {

TEST(HeapRelease, FreedPagesInTheMiddleOfTheHeapGoBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers bring allocators of their own, which keep freed blocks (quarantine) and
  // give nothing back through the C library's trim.
  GTEST_SKIP() << "the C library's allocator is replaced under a sanitizer";
#endif
  FreedHeapBlocks freed;
  ASSERT_TRUE(freed.Made());
  const long before = ResidentBytes();
  EXPECT_TRUE(ReleaseFreeHeapPages());
  const long after = ResidentBytes();
  EXPECT_GT(before - after, FreedHeapBlocks::Bytes() / 2)
      << "resident before " << before << ", after " << after;
}

}  // namespace
}  // namespace lwos
