/*
 * Exercises the control-data exports on blocks in memory and on one file in a temporary directory.
 * The tests hold on to a buffer pointer and compare it after a call to tell reuse from a new
 * allocation. Several force allocations to fail for a short scope and then check exactly what the
 * block still holds.
 */
#include "core/api/exports/ctrl_data_exports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/agents/allocation_failure_test_support.h"

namespace {

using lw::SLWUMA_GUICtrlData;
using lw::testing_support::ScopedAllocationFailure;

// Frees the buffers when a test ends, also when an ASSERT leaves it early. It derives from the
// block struct, so it can be passed straight to the exports.
struct Block : SLWUMA_GUICtrlData {
  ~Block() { LWDestroy(*this); }
};

TEST(CtrlDataExports, InitBufferRefusesTypeTwoAndPastTheTable) {
  Block block;
  ASSERT_EQ(LWCreateInitBuffer(block, 65, "abcdefgh", 8), 1);
  uint8_t* held = block.initBuffer;
  // 2 is the refused type inside the range, 67 lies just past the end, 0 just before the start,
  // and -1 checks that a negative type is refused too.
  for (int32_t type : {2, 67, 0, -1}) {
    EXPECT_EQ(LWCreateInitBuffer(block, type, nullptr, 0), 0) << type;
    EXPECT_EQ(block.type, 65);
    EXPECT_EQ(block.initBuffer, held);
    EXPECT_EQ(std::memcmp(block.initBuffer, "abcdefgh", 8), 0);
  }
  // The highest accepted type. Its 264 bytes end at index 263, which must be zero because no
  // source is given.
  ASSERT_EQ(LWCreateInitBuffer(block, 66, nullptr, 0), 1);
  EXPECT_EQ(block.initSize, 264u);
  EXPECT_EQ(block.initBuffer[263], 0);
}

TEST(CtrlDataExports, WorkBufferOfSizeZeroChangesNothing) {
  Block block;
  EXPECT_EQ(LWCreateWorkBuffer(block, 0, "source"), 1);
  EXPECT_EQ(block.workBuffer, nullptr);
  ASSERT_EQ(LWCreateWorkBuffer(block, 400, nullptr), 1);
  uint8_t* held = block.workBuffer;
  EXPECT_EQ(LWCreateWorkBuffer(block, 0, "source"), 1);
  EXPECT_EQ(block.workBuffer, held);
  EXPECT_EQ(block.workSize, 400u);
  LWDestroyWorkBuffer(block);
  EXPECT_EQ(block.workBuffer, nullptr);
  EXPECT_EQ(block.workSize, 0u);
}

TEST(CtrlDataExports, ExhaustedMemoryKeepsWhatWasFreedFreed) {
  Block block;
  ASSERT_EQ(LWCreateInitBuffer(block, 1, nullptr, 0), 1);  // 8 bytes
  ASSERT_EQ(LWCreateWorkBuffer(block, 10, nullptr), 1);
  // Results are kept in variables and checked after the failure scope ends, so the checks
  // themselves do not run while allocations fail.
  int initResult = 0, workResult = 0;
  // Starts as non-null, so the later null can only have come from LWAllocMem.
  void* memory = reinterpret_cast<void*>(1);
  {
    ScopedAllocationFailure failing;
    // Type 1 holds 8 bytes and type 40 holds 60, so the buffer cannot be reused. The old one goes
    // before the new one is obtained, which leaves type 1 with a null buffer and size 0.
    initResult = LWCreateInitBuffer(block, 40, nullptr, 0);  // another size: old one freed
    workResult = LWCreateWorkBuffer(block, 20, nullptr);     // larger: old one freed
    memory = LWAllocMem(16);
  }
  EXPECT_EQ(initResult, -1);
  EXPECT_EQ(block.type, 1);
  EXPECT_EQ(block.initBuffer, nullptr);
  EXPECT_EQ(block.initSize, 0u);
  EXPECT_EQ(workResult, -1);
  EXPECT_EQ(block.workBuffer, nullptr);
  EXPECT_EQ(block.workSize, 0u);
  EXPECT_EQ(memory, nullptr);

  // Same-size reuse needs no allocation, so it works even then.
  ASSERT_EQ(LWCreateInitBuffer(block, 1, nullptr, 0), 1);
  uint8_t* held = block.initBuffer;
  {
    ScopedAllocationFailure failing;
    // Type 34 also takes 8 bytes, so the held buffer is refilled and only the type changes.
    initResult = LWCreateInitBuffer(block, 34, "12345678", 8);
  }
  EXPECT_EQ(initResult, 1);
  EXPECT_EQ(block.initBuffer, held);
  EXPECT_EQ(block.type, 34);
}

TEST(CtrlDataExports, CopyFailingInTheWorkPartKeepsTheCopiedInitAndTheOldType) {
  Block source, target;
  ASSERT_EQ(LWCreateInitBuffer(source, 40, nullptr, 0), 1);
  std::memset(source.initBuffer, 0x31, source.initSize);
  ASSERT_EQ(LWCreateWorkBuffer(source, 32, nullptr), 1);
  ASSERT_EQ(LWCreateInitBuffer(target, 10, nullptr, 0), 1);  // 48 bytes, not 60
  ASSERT_EQ(LWCreateInitBuffer(target, 40, nullptr, 0), 1);  // now 60 bytes: reused in the copy
  // Set by hand, leaving the 60-byte buffer in place, to show whether the failed copy touches the
  // type.
  target.type = 19;
  int result = 1;
  {
    ScopedAllocationFailure failing;
    // Both init buffers are 60 bytes, so that part is copied without allocating. The 32-byte work
    // buffer then fails, and the type keeps its 19.
    result = LWCopyData(target, source);
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(target.type, 19);
  ASSERT_EQ(target.initSize, 60u);
  EXPECT_EQ(target.initBuffer[59], 0x31);
  EXPECT_EQ(target.workBuffer, nullptr);

  EXPECT_EQ(LWCopyData(target, source), 1);
  EXPECT_EQ(target.type, 40);
  EXPECT_EQ(target.workSize, 32u);
  const SLWUMA_GUICtrlData empty;
  EXPECT_EQ(LWCopyData(target, empty), 1);
  EXPECT_EQ(target.type, 0);
  EXPECT_EQ(target.initBuffer, nullptr);
}

TEST(CtrlDataExports, AllocatedMemoryCanBeHandedToABlock) {
  Block block;
  ASSERT_EQ(LWCreateInitBuffer(block, 14, nullptr, 0), 1);
  block.workBuffer = static_cast<uint8_t*>(LWAllocMem(64));
  ASSERT_NE(block.workBuffer, nullptr);
  block.workSize = 64;
  std::memset(block.workBuffer, 0xAB, 64);
  LWFreeMem(nullptr);
  EXPECT_EQ(LWAllocMem(0), nullptr);
  // LWDestroy releases it with the library's allocator (the sanitizer checks the match).
}

TEST(CtrlDataExports, SaveAndLoadThroughTheExports) {
  std::string dir = testing::TempDir() + "lw_ctrl_exports_XXXXXX";
  // mkdtemp replaces the X characters in place, so the path may be built only after this call.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string path = dir + "/block.dat";
  Block saved, loaded;
  // Length 5 takes in the terminating zero of the text, which the string comparison after loading
  // relies on.
  ASSERT_EQ(LWCreateInitBuffer(saved, 62, "host", 5), 1);
  ASSERT_EQ(LWCreateWorkBuffer(saved, 3, "abc"), 1);
  EXPECT_EQ(LWSaveData("", saved), 0);
  ASSERT_EQ(LWSaveData(path.c_str(), saved), 1);
  EXPECT_EQ(LWLoadData(loaded, ""), 0);
  ASSERT_EQ(LWLoadData(loaded, path.c_str()), 1);
  EXPECT_EQ(loaded.type, 62);
  ASSERT_EQ(loaded.initSize, 1028u);
  EXPECT_STREQ(reinterpret_cast<const char*>(loaded.initBuffer), "host");
  ASSERT_EQ(loaded.workSize, 3u);
  EXPECT_EQ(std::memcmp(loaded.workBuffer, "abc", 3), 0);

  int result = 1;
  {
    ScopedAllocationFailure failing;
    // The block still holds the data of the first load, so this shows that a failed load empties
    // it rather than keeping the old contents.
    result = LWLoadData(loaded, path.c_str());
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(loaded.type, 0);
  EXPECT_EQ(loaded.initBuffer, nullptr);
  EXPECT_EQ(loaded.workBuffer, nullptr);
  // rmdir removes only an empty directory, so the file has to go first.
  unlink(path.c_str());
  rmdir(dir.c_str());
}

}  // namespace
