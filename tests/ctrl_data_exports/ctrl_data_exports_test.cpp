// The control-data exports need no started core: a host makes, copies, saves, loads and frees
// blocks through the loaded library alone, and every buffer goes back through it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/runtime/base/gui_ctrl_data.h"
#include "tests/core_library_test_support.h"

namespace {

using lw::SLWUMA_GUICtrlData;

using lw::testing_support::CoreLibrary;

// Resolves the block functions by name from the loaded library and runs one block through its life
// without calling any start function. The block gets an init and a work buffer, is copied, and the
// copy goes to a file and back into a third block. Each step needs the one before it, so most are
// fatal assertions.
TEST(CtrlDataExportsLoaded, BlocksWorkWithoutStartingTheCore) {
  CoreLibrary core;
  ASSERT_NE(core.handle, nullptr) << dlerror();
  const auto createInit =
      core.Get<int32_t (*)(SLWUMA_GUICtrlData&, int32_t, const void*, uint32_t)>(
          "LWCreateInitBuffer");
  const auto createWork =
      core.Get<int32_t (*)(SLWUMA_GUICtrlData&, uint32_t, const void*)>("LWCreateWorkBuffer");
  const auto destroyWork = core.Get<void (*)(SLWUMA_GUICtrlData&)>("LWDestroyWorkBuffer");
  const auto copy =
      core.Get<int32_t (*)(SLWUMA_GUICtrlData&, const SLWUMA_GUICtrlData&)>("LWCopyData");
  const auto destroy = core.Get<void (*)(SLWUMA_GUICtrlData&)>("LWDestroy");
  const auto allocMem = core.Get<void* (*)(uint32_t)>("LWAllocMem");
  const auto freeMem = core.Get<void (*)(void*)>("LWFreeMem");
  const auto save = core.Get<int32_t (*)(const char*, const SLWUMA_GUICtrlData&)>("LWSaveData");
  const auto load = core.Get<int32_t (*)(SLWUMA_GUICtrlData&, const char*)>("LWLoadData");
  // A name that did not resolve would be a call through a null pointer below.
  ASSERT_TRUE(createInit && createWork && destroyWork && copy && destroy && allocMem && freeMem &&
              save && load);

  SLWUMA_GUICtrlData block, copied, loaded;
  EXPECT_EQ(createInit(block, 2, nullptr, 0), 0);
  ASSERT_EQ(createInit(block, 66, "name", 5), 1);
  EXPECT_EQ(block.initSize, 264u);
  ASSERT_EQ(createWork(block, 10, "0123456789"), 1);
  ASSERT_EQ(copy(copied, block), 1);
  // Both blocks are destroyed separately at the end, so they must not share a buffer.
  EXPECT_NE(copied.workBuffer, block.workBuffer);

  std::string dir = testing::TempDir() + "lw_ctrl_loaded_XXXXXX";
  // mkdtemp replaces the X's inside the string itself, so the file path can only be built
  // afterwards.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string path = dir + "/block.dat";
  ASSERT_EQ(save(path.c_str(), copied), 1);
  ASSERT_EQ(load(loaded, path.c_str()), 1);
  EXPECT_EQ(loaded.type, 66);
  // Fatal, because the comparison below reads 10 bytes and a shorter buffer would be overrun.
  ASSERT_EQ(loaded.workSize, 10u);
  EXPECT_EQ(std::memcmp(loaded.workBuffer, "0123456789", 10), 0);
  // The block still holds type 66 from the load before; a failed load must reset it to 0.
  EXPECT_EQ(load(loaded, (dir + "/absent").c_str()), -1);
  EXPECT_EQ(loaded.type, 0);
  // rmdir removes only an empty directory, so the file goes first.
  unlink(path.c_str());
  rmdir(dir.c_str());

  // A buffer from the library's allocator may go into a block and leave with it.
  destroyWork(block);
  EXPECT_EQ(block.workBuffer, nullptr);
  block.workBuffer = static_cast<uint8_t*>(allocMem(32));
  ASSERT_NE(block.workBuffer, nullptr);
  // The pointer was set by hand, so the size has to be set to match its 32 bytes.
  block.workSize = 32;
  destroy(block);
  destroy(copied);
  EXPECT_EQ(block.type, 0);
  EXPECT_EQ(block.initBuffer, nullptr);
  freeMem(allocMem(8));
}

}  // namespace
