#pragma once
// Freed heap memory for the tests of its release: blocks below the size the C library maps on its
// own, made resident, then freed in the middle of the heap (the last one kept, so that no free can
// shrink the heap from its top). The pages stay resident until they are given back.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace lwos {

// The process's resident memory in bytes (from /proc/self/statm).
inline long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

class FreedHeapBlocks {
 public:
  static constexpr size_t kBlock = 64 * 1024;  // below the size the library maps on its own
  static constexpr size_t kBlocks = 1600;      // some 100 MB

  FreedHeapBlocks() {
    std::vector<char*> blocks;
    blocks.reserve(kBlocks);
    for (size_t i = 0; i < kBlocks; ++i) {
      auto* block = static_cast<char*>(std::malloc(kBlock));
      if (block == nullptr) break;
      std::memset(block, 1, kBlock);  // resident
      blocks.push_back(block);
    }
    made_ = blocks.size() == kBlocks;
    for (size_t i = 0; i + 1 < blocks.size(); ++i) std::free(blocks[i]);
    last_ = blocks.empty() ? nullptr : blocks.back();
  }
  ~FreedHeapBlocks() { std::free(last_); }
  FreedHeapBlocks(const FreedHeapBlocks&) = delete;
  FreedHeapBlocks& operator=(const FreedHeapBlocks&) = delete;

  // Whether every block was had (and all but the last freed).
  bool Made() const { return made_; }
  static constexpr long Bytes() { return static_cast<long>(kBlock * kBlocks); }

 private:
  char* last_ = nullptr;
  bool made_ = false;
};

}  // namespace lwos
