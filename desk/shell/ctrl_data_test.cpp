/*
 * Checks control blocks against the loaded core library: initial values, resizing of the work
 * buffer, list and tail access within counts, deep copies, and the member blocks of the control
 * bindings. The fixture loads the core first, since the wrappers get their buffers from it. The
 * tests then read and write raw bytes of the init and work buffers at fixed offsets, so they pin
 * the byte layout along with the accessors. The binding tests run unbound or ask for interactions
 * the core does not have.
 */
#include "desk/shell/ctrl_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "desk/shell/agent_control.h"
#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

class CtrlData : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no block is made without a core.
  void SetUp() override { ASSERT_TRUE(testing_support::LoadTestCore()); }
};

// Needs an init buffer of at least byte + 4 bytes and checks nothing itself. memcpy keeps the read
// valid whatever the alignment.
int32_t WordAt(const SLWUMA_GUICtrlData& b, uint32_t byte) {
  int32_t v;
  std::memcpy(&v, b.initBuffer + byte, 4);
  return v;
}
float FloatAt(const SLWUMA_GUICtrlData& b, uint32_t byte) {
  float v;
  std::memcpy(&v, b.initBuffer + byte, 4);
  return v;
}

TEST_F(CtrlData, AFreshWrapperHoldsItsTypesInitialValues) {
  SLWUMA_GUICtrlDataT one(1);
  EXPECT_EQ(one.type, 1);
  // Fatal, unlike the checks around it: the two words read next need these 8 bytes.
  ASSERT_EQ(one.initSize, 8u);
  EXPECT_EQ(WordAt(one, 0), -1);
  EXPECT_EQ(WordAt(one, 4), 7);
  EXPECT_EQ(one.workBuffer, nullptr);
  EXPECT_TRUE(one.IsOfType(1, false));
  // The type fits, but no work buffer exists yet, so asking for one turns the answer to false.
  EXPECT_FALSE(one.IsOfType(1, true));
  EXPECT_FALSE(one.IsOfType(3, false));

  SLWUMA_GUICtrlDataT roundCave(19);
  EXPECT_FLOAT_EQ(FloatAt(roundCave, 4), 20000.0f);
  EXPECT_FLOAT_EQ(FloatAt(roundCave, 32), -180.0f);
  SLWUMA_GUICtrlDataT preset(27);
  EXPECT_FLOAT_EQ(FloatAt(preset, 16), 16.0f / 9.0f);
  EXPECT_EQ(WordAt(preset, 44), 2);
  SLWUMA_GUICtrlDataT content(64);
  EXPECT_EQ(WordAt(content, 96), -1);

  // The core's sizes of the 64-bit layouts, zero-filled.
  for (const auto& [type, size] : {std::pair{12, 16u}, std::pair{14, 8u}, std::pair{30, 312u}}) {
    SLWUMA_GUICtrlDataT block(type);
    ASSERT_EQ(block.initSize, size) << type;
    for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(block.initBuffer[i], 0) << type << " " << i;
  }

  // With noInit the wrapper still remembers 5 as its type, so the later Init can make the right
  // buffer.
  SLWUMA_GUICtrlDataT empty(5, true);
  EXPECT_FALSE(empty.IsValid()) << "type 0 until initialised";
  EXPECT_EQ(empty.Init(), 1);
  EXPECT_TRUE(empty.IsOfType(5, false));
  // A type the core has no init buffer for leaves the block unusable.
  SLWUMA_GUICtrlDataT none(2);
  EXPECT_EQ(none.Init(), -1);
  EXPECT_FALSE(none.HasData(false));
}

TEST_F(CtrlData, TheWorkBufferGrowsKeepingOrClearingItsBytesAndShrinksInPlace) {
  SLWUMA_GUICtrlDataT block(6);
  ASSERT_EQ(block.ResizeWork(8, false), 1);
  std::memcpy(block.workBuffer, "abcdefgh", 8);
  // Growing from 8 to 4000 bytes takes a new buffer. Only the first 8 bytes are compared, as the
  // bytes behind them are unspecified without zeroFill.
  ASSERT_EQ(block.ResizeWork(4000, false), 1);
  EXPECT_EQ(block.workSize, 4000u);
  EXPECT_EQ(std::memcmp(block.workBuffer, "abcdefgh", 8), 0);
  // An unchanged address after the next call shows that shrinking only lowers the size.
  uint8_t* kept = block.workBuffer;
  ASSERT_EQ(block.ResizeWork(16, false), 1);
  EXPECT_EQ(block.workBuffer, kept);
  EXPECT_EQ(block.workSize, 16u);
  // From 16 to 64 bytes is growth again, now with zeroFill, so the old letters must be gone too.
  ASSERT_EQ(block.ResizeWork(64, true), 1);
  for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(block.workBuffer[i], 0) << i;
  // Here -1 reports the freed work buffer, not a failed allocation. The init buffer stays, hence
  // the two different HasData answers below.
  EXPECT_EQ(block.ResizeWork(0, false), -1);
  EXPECT_FALSE(block.HasData(true));
  EXPECT_TRUE(block.HasData(false));
}

TEST_F(CtrlData, ListsAndTailItemsAreReadOnlyWithinTheirCounts) {
  SLWUMA_GUICtrlDataT list(6);
  const int32_t count = 3;
  std::memcpy(list.initBuffer + 4, &count, 4);
  EXPECT_EQ(list.GetFirstSelectedListItem(), -1) << "no work buffer";
  // 3 entries of 536 bytes make 1608 zero bytes, so each entry's first word reads as not selected.
  ASSERT_EQ(list.ResizeWorkItems(3, SLWUMA_GUICtrlData::kListItemSize, true), 1);
  EXPECT_EQ(list.GetFirstSelectedListItem(), -1);
  const int32_t selected = 1;
  std::memcpy(list.GetListItem(2), &selected, 4);
  EXPECT_EQ(list.GetFirstSelectedListItem(), 2);
  // A count beyond the buffer never reads past it.
  const int32_t lying = 1000;
  // 1000 entries would take 536000 bytes, while the work buffer holds 1608.
  std::memcpy(list.initBuffer + 4, &lying, 4);
  EXPECT_EQ(list.GetFirstSelectedListItem(), 2);

  SLWUMA_GUICtrlDataT camera(11);
  const int32_t heads = 2, tails = 1;
  std::memcpy(camera.initBuffer + 288, &heads, 4);
  std::memcpy(camera.initBuffer + 296, &tails, 4);
  EXPECT_EQ(camera.GetTailItem(0), nullptr);
  // Two 48-byte records come first, so the single 72-byte item starts at byte 96 and the buffer
  // needs 168 bytes.
  ASSERT_EQ(camera.ResizeWork(2 * 48 + 72, true), 1);
  EXPECT_EQ(camera.GetTailItem(0), camera.workBuffer + 96);
  EXPECT_EQ(camera.GetTailItem(1), nullptr);
}

TEST_F(CtrlData, ACopyIsDeepAndOwned) {
  SLWUMA_GUICtrlDataT source(5);
  ASSERT_EQ(source.ResizeWork(12, false), 1);
  std::memcpy(source.workBuffer, "twelve bytes", 12);
  // A borrowing source: the copy's new buffers still belong to the copy.
  source.bOwned = 0;
  SLWUMA_GUICtrlDataT target(5);
  ASSERT_EQ(target.CopyFrom(source), 1);
  EXPECT_NE(target.workBuffer, source.workBuffer);
  EXPECT_EQ(std::memcmp(target.workBuffer, "twelve bytes", 12), 0);
  EXPECT_EQ(target.bOwned, 1);
  // The source gave up ownership above, so its buffers are released by hand.
  Core().Destroy(source);
}

TEST_F(CtrlData, EveryBindingsMembersAreValidBlocksOfTheirTypes) {
  LWPresenterControl presenter;
  LWProgressControl progress;
  LWCalibrationImgConfirmControl imageConfirm;
  LW3DModelTreatStaticModel model;
  LWCalibrationCameraAdjustControl camera;
  const struct {
    LWAgentControl* binding;
    std::vector<int32_t> types;
  } cases[] = {
      {&presenter, {6, 6, 6, 60, 11, 12, 23, 28}},
      {&progress, {3, 1, 37, 22, 24, 16}},
      {&imageConfirm, {1, 5}},
      {&model, {44, 45, 56}},
      {&camera, {5, 11, 12, 5}},
  };
  for (const auto& c : cases) {
    // Fatal because the loop below indexes the expected types by member number.
    ASSERT_EQ(c.binding->MemberCount(), static_cast<int>(c.types.size()));
    for (int i = 0; i < c.binding->MemberCount(); ++i) {
      EXPECT_TRUE(c.binding->Member(i).IsValid()) << i;
      EXPECT_TRUE(c.binding->Member(i).IsOfType(c.types[i], false)) << i;
    }
    // Unbound: nothing reaches the core.
    EXPECT_FALSE(c.binding->IsBound());
    // Unbound, the single-member calls report -1, but FetchAll reports 0.
    EXPECT_EQ(c.binding->FetchMember(0), -1);
    EXPECT_EQ(c.binding->SendMember(0), -1);
    EXPECT_EQ(c.binding->FetchAll(), 0);
  }
  EXPECT_EQ(progress.words[2], 8000);
  // An interaction the core does not have is not bound.
  EXPECT_EQ(camera.Bind(-1), 0);
  EXPECT_EQ(camera.Bind(4242), 0);
  EXPECT_FALSE(camera.IsBound());
  EXPECT_EQ(camera.hostAddress[0], 0);
}

// The end of a session gives every member's buffers back and clears the session's own words;
// the binding can be bound again afterwards.
TEST_F(CtrlData, FreeingTheSessionBindingReleasesItsMembersAndItsWords) {
  // The session fields are filled by hand, which gives Free something to clear without a live
  // interaction.
  LWProgressControl progress;
  progress.words[0] = 5;
  progress.words[1] = 6;
  progress.interactionId = 12;
  progress.dataSlot = 3;
  // One member gets a work buffer as well, so the release of both kinds of buffer is covered.
  ASSERT_EQ(progress.Member(4).ResizeWork(64, true), 1);
  progress.Free();
  for (int i = 0; i < progress.MemberCount(); ++i) {
    EXPECT_EQ(progress.Member(i).initBuffer, nullptr) << i;
    EXPECT_EQ(progress.Member(i).workBuffer, nullptr) << i;
  }
  EXPECT_EQ(progress.words[0], 0);
  EXPECT_EQ(progress.words[1], 0);
  EXPECT_EQ(progress.words[2], 8000) << "the session's time stays";
  EXPECT_FALSE(progress.IsBound());
  EXPECT_EQ(progress.dataSlot, -1);
  // The slot 7 passed here must not stick when binding fails; dataSlot stays -1.
  EXPECT_EQ(progress.BindWithSlot(4242, 7), 0) << "an interaction the core does not have";
  EXPECT_EQ(progress.dataSlot, -1);
}

}  // namespace
}  // namespace lumadesk
