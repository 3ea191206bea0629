/*
 * Checks the record through its whole life: construction, status updates and a reset. Each test
 * builds its own record, feeds it messages made by Status and reads the state part directly. The
 * shared default adjustment is read but not altered here, so the tests do not depend on their
 * order.
 */
#include "core/calibset_xml/remote_display_state.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

void ExpectDefaultAdjustment(const SLWRemoteDisplayStatePart& s) {
  const float expected[] = {1, 1, 1, 1, 0, 1, 1, 1, 1, 0};
  // Exact float comparison is fine because the defaults are copied byte for byte, and 1 and 0 have
  // exact float forms.
  for (int i = 0; i < kRemoteAdjustValues; ++i) EXPECT_EQ(s.adjustValues[i], expected[i]) << i;
  EXPECT_EQ(s.adjustWord, 0);
}

// Each field gets a non-zero value, so a field that was not copied would still show the 0 left by
// the reset.
SLWRemoteDisplayStatus Status(int32_t code, float adjust = 0.5f) {
  SLWRemoteDisplayStatus status{};
  status.statusValues[0] = 7;
  status.statusValues[1] = 8;
  for (float& v : status.adjustValues) v = adjust;
  status.adjustWord = 3;
  status.statusCode = code;
  status.statusWords[0] = 11;
  status.statusWords[1] = 12;
  return status;
}

TEST(RemoteDisplayState, ConstructedWithResetIndicesAndTheDefaultAdjustment) {
  SLWRemoteDisplayState record;
  const SLWRemoteDisplayStatePart& s = record.state;
  EXPECT_EQ(record.stateSize, 700);
  EXPECT_EQ(record.maskLayer.headerSize, 388);
  EXPECT_EQ(record.maskLayer.displayId, -1);
  EXPECT_EQ(record.next, nullptr);
  for (int32_t index : {s.index0, s.index1, s.index2, s.displayIndex, s.adjustIndex}) {
    EXPECT_EQ(index, -1);
  }
  // The OR of the four words is 0 only when each of them is 0.
  EXPECT_EQ(s.adjustWords[0] | s.adjustWords[1] | s.statusWords[0] | s.statusWords[1], 0);
  EXPECT_EQ(s.changed, 0);
  ExpectDefaultAdjustment(s);
}

TEST(RemoteDisplayState, TheChangedFlagIsSetByANewStatusCodeAndStays) {
  SLWRemoteDisplayState record;
  const auto first = Status(5), second = Status(5), other = Status(6);
  EXPECT_EQ(SLWRemoteDisplayState::UpdateFromStatus(&record, &first), 1);
  EXPECT_EQ(record.state.changed, 1);  // 5 differs from the reset code 0
  // Cleared by hand, since updates only set the flag; the next message repeats code 5 and must
  // leave it at 0.
  record.state.changed = 0;
  EXPECT_EQ(SLWRemoteDisplayState::UpdateFromStatus(&record, &second), 1);
  EXPECT_EQ(record.state.changed, 0);
  EXPECT_EQ(SLWRemoteDisplayState::UpdateFromStatus(&record, &other), 1);
  EXPECT_EQ(record.state.changed, 1);
  EXPECT_EQ(SLWRemoteDisplayState::UpdateFromStatus(&record, &first), 1);
  EXPECT_EQ(record.state.changed, 1);
  EXPECT_EQ(record.state.statusCode, 5);
  EXPECT_EQ(record.state.statusValues[1], 8);
  EXPECT_EQ(record.state.statusWords[1], 12);
  EXPECT_EQ(record.state.adjustValues[9], 0.5f);
  // A null message returns 0 before anything is written.
  EXPECT_EQ(SLWRemoteDisplayState::UpdateFromStatus(&record, nullptr), 0);
}

TEST(RemoteDisplayState, ResetRestoresTheDefaultsAndKeepsTheCorrectionData) {
  SLWRemoteDisplayState record;
  const auto status = Status(9, 2.0f);
  SLWRemoteDisplayState::UpdateFromStatus(&record, &status);
  record.state.coreId = 4;
  // The grid and the mask layer lie outside the state part, so the memset in Reset cannot reach
  // them, while coreId lies inside it and goes back to 0.
  ASSERT_EQ(SLWWarpGrid::InitRegular(&record.warpA, 1.0f, 2, 0, 3, 4), 1);
  record.maskLayer.width = 640;
  SLWRemoteDisplayState::Reset(&record);
  EXPECT_EQ(record.state.coreId, 0);
  EXPECT_EQ(record.state.statusCode, 0);
  ExpectDefaultAdjustment(record.state);
  EXPECT_EQ(record.warpA.qPtRows, 3u);
  EXPECT_EQ(record.maskLayer.width, 640);
}

}  // namespace
}  // namespace lw
