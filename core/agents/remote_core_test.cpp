/*
 * Checks the life of a remote core record: its state after construction, a header reset over
 * filled bytes, the release of its buffers, and each condition for having a display list. The
 * tests build real control-data buffers, which the record frees.
 */
#include "core/agents/remote_core.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lw {
namespace {

TEST(RemoteCore, StartsWithAResetHeaderAndRoomInItsArrays) {
  SLWRemoteCore core;
  EXPECT_EQ(core.header.bValid, 0);
  EXPECT_EQ(core.header.index, -1);
  EXPECT_EQ(core.header.interactionType, 44);
  for (int32_t index : core.header.indices) EXPECT_EQ(index, -1);
  EXPECT_EQ(core.headerSize, 752);
  EXPECT_EQ(core.tasks.capacity, 5u);
  // Entry 4 is the last of the five reserved, so the defaults must reach unused entries too.
  EXPECT_EQ(core.tasks.data[4].requestKind, 39) << "task entries start with their defaults";
  EXPECT_EQ(core.codes.capacity, 5u);
  EXPECT_EQ(core.displayList.type, 0);
}

TEST(RemoteCore, ResetHeaderClearsEveryHeaderByteButTheNoneValues) {
  SLWRemoteCore core;
  // With every byte nonzero beforehand, a byte that the reset missed shows up in the comparison
  // below.
  std::memset(&core.header, 0x5A, sizeof(core.header));
  core.ResetHeader();
  SLWRemoteCoreHeader expected;
  std::memset(&expected, 0, sizeof(expected));
  expected.index = -1;
  expected.interactionType = 44;
  for (int32_t& index : expected.indices) index = -1;
  EXPECT_EQ(std::memcmp(&core.header, &expected, sizeof(expected)), 0);
  // headerSize lies outside the header, so neither the fill nor the reset touches it.
  EXPECT_EQ(core.headerSize, 752);
}

TEST(RemoteCore, ReleaseFreesArraysAndTheDisplayList) {
  SLWRemoteCore core;
  core.tasks.AddNew();
  core.codes.PushBack(12);
  ASSERT_EQ(CreateGUICtrlInitBuffer(&core.displayList, kGUICtrlTypeRemoteDisplays, nullptr, 0), 1);
  ASSERT_EQ(CreateGUICtrlWorkBuffer(&core.displayList, 420, nullptr), 1);
  core.Release();
  EXPECT_EQ(core.tasks.data, nullptr);
  EXPECT_EQ(core.codes.data, nullptr);
  EXPECT_EQ(core.displayList.initBuffer, nullptr);
  EXPECT_EQ(core.displayList.workBuffer, nullptr);
  core.Release();  // and again, as the destructor does
}

TEST(RemoteCore, HasDisplayListNeedsTheValidWordBothBuffersAndType34) {
  SLWRemoteCore core;
  EXPECT_EQ(core.HasDisplayList(), 0) << "empty list";
  core.header.bValid = 1;
  // The valid word alone is not enough: both buffers are still null.
  EXPECT_EQ(core.HasDisplayList(), 0);
  ASSERT_EQ(CreateGUICtrlInitBuffer(&core.displayList, kGUICtrlTypeRemoteDisplays, nullptr, 0), 1);
  EXPECT_EQ(core.HasDisplayList(), 0) << "a missing work buffer";
  ASSERT_EQ(CreateGUICtrlWorkBuffer(&core.displayList, 420, nullptr), 1);
  EXPECT_EQ(core.HasDisplayList(), 1);
  core.header.bValid = 0;
  EXPECT_EQ(core.HasDisplayList(), 0) << "the state word cleared";
  core.header.bValid = -7;
  EXPECT_EQ(core.HasDisplayList(), 1) << "any nonzero state word";
  // Both buffers and the valid word stay in place, so the type alone decides here.
  core.displayList.type = 33;
  EXPECT_EQ(core.HasDisplayList(), 0) << "a type-33 list";
  // The right type comes back first, which leaves the destroyed work buffer as the one reason for
  // the last 0.
  core.displayList.type = kGUICtrlTypeRemoteDisplays;
  DestroyGUICtrlWorkBuffer(&core.displayList);
  EXPECT_EQ(core.HasDisplayList(), 0);
}

}  // namespace
}  // namespace lw
