// The type-29 form of the remote-core list.
#include "core/runtime/records/net_ctrl_records.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lw {
namespace {

TEST(RemoteCoreListControlData, OneEntryPerCoreWithItsDeviceCounts) {
  SLWRemoteCoreList list;
  list.bChanged = 1;
  for (const char* name : {"alpha", "beta"}) {
    auto* core = new SLWRemoteCoreInfo();
    std::strcpy(core->name, name);
    core->outputs.AddNew();
    if (name[0] == 'b') core->inputs.AddNew();
    list.cores.PushBack(core);
  }
  SLWUMA_GUICtrlData block;
  EXPECT_EQ(FillRemoteCoreListControlData(&block, &list), 0) << "no init buffer";
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, kGUICtrlTypeRemoteCoreList, nullptr, 0), 1);
  ASSERT_EQ(FillRemoteCoreListControlData(&block, &list), 1);
  int32_t count;
  std::memcpy(&count, block.initBuffer, 4);
  EXPECT_EQ(count, 2);
  ASSERT_GE(block.workSize, 176u);
  int32_t words[44];
  std::memcpy(words, block.workBuffer, sizeof(words));
  EXPECT_EQ(words[0], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(block.workBuffer + 4), "alpha");
  EXPECT_EQ(words[19], 1);
  EXPECT_EQ(words[20], 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(block.workBuffer + 92), "beta");
  EXPECT_EQ(words[41], 1);
  EXPECT_EQ(words[42], 1);
  list.bChanged = 0;
  ASSERT_EQ(FillRemoteCoreListControlData(&block, &list), 1);
  std::memcpy(&count, block.initBuffer, 4);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(block.workBuffer, nullptr);
  block.type = 30;
  EXPECT_EQ(FillRemoteCoreListControlData(&block, &list), 0);
  FreeGUICtrlData(&block);
}

TEST(RemoteEntry, AResetHeaderReadsAsTheWireWords) {
  SLWRemoteEntry entry;
  std::memset(static_cast<void*>(&entry), 0x5A, sizeof(entry));
  SLWRemoteEntry::Reset(&entry);
  int32_t words[12];
  std::memcpy(words, &entry, sizeof(words));
  const int32_t expected[12] = {0, -1, -1, -1, 20, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(words[i], expected[i]) << "word " << i;
  SLWRemoteEntry::Reset(nullptr);
}

}  // namespace
}  // namespace lw
