#include "platform/os/heap_release.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace lwos {
namespace {

// The process's resident memory in bytes (from /proc/self/statm).
long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// Blocks freed in the middle of the heap (the last one kept, so that no free can shrink the heap
// from its top) stay resident until their pages are given back.
TEST(HeapRelease, FreedPagesInTheMiddleOfTheHeapGoBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers bring allocators of their own, which keep freed blocks (quarantine) and
  // give nothing back through the C library's trim.
  GTEST_SKIP() << "the C library's allocator is replaced under a sanitizer";
#endif
  constexpr size_t kBlock = 64 * 1024;  // below the size the library maps on its own
  constexpr size_t kBlocks = 1600;      // some 100 MB
  std::vector<char*> blocks;
  blocks.reserve(kBlocks);
  for (size_t i = 0; i < kBlocks; ++i) {
    auto* block = static_cast<char*>(std::malloc(kBlock));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kBlock);  // resident
    blocks.push_back(block);
  }
  for (size_t i = 0; i + 1 < kBlocks; ++i) std::free(blocks[i]);
  const long before = ResidentBytes();
  EXPECT_TRUE(ReleaseFreeHeapPages());
  const long after = ResidentBytes();
  EXPECT_GT(before - after, static_cast<long>(kBlock * kBlocks / 2))
      << "resident before " << before << ", after " << after;
  std::free(blocks.back());
}

}  // namespace
}  // namespace lwos
