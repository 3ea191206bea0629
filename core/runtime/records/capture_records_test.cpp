/*
 * Checks the starting values of the capture records and the results of the two helpers. Records
 * are dirtied before they are reset, so a field that the reset misses shows its old value. The
 * slot tests reuse one array across calls, which also shows that each successful call rewrites
 * flags left by the one before.
 */
#include "core/runtime/records/capture_records.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lw {
namespace {

TEST(CaptureDevice, ResetAndArrayElementsStartUnset) {
  SLWCaptureDevice d;
  d.iDeviceId = 3;
  d.bDeviceInfoValid = 1;
  d.info.iMode = 2;
  d.fCapture = kCaptureClearDeviceName | 0x3;
  d.reserved64 = 9;
  d.iInputIndex = 1;
  d.Reset();
  EXPECT_EQ(d.iDeviceId, -1);
  EXPECT_EQ(d.bDeviceInfoValid, 0);
  EXPECT_EQ(d.info.iMode, -5);
  EXPECT_EQ(d.fCapture, 0u);
  EXPECT_EQ(d.reserved64, 0);
  EXPECT_EQ(d.iInputIndex, -1);

  // AddNew has to run the element policy named in SLWCaptureDeviceArray; without it the new
  // element would not be sure to hold the -1 and -5 checked here.
  SLWCaptureDeviceArray devices;
  ASSERT_EQ(devices.Init(), 1);
  SLWCaptureDevice* added = devices.AddNew();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->iDeviceId, -1);
  EXPECT_EQ(added->info.iMode, -5);
  EXPECT_EQ(added->info.mode.tImage, 47);
  EXPECT_EQ(added->iInputIndex, -1);
}

TEST(ContentCacheRequest, Defaults) {
  SLWCaptureFormatParam r;
  r.err = 4;
  // Any non-null address will do, since it is never followed; Init has to bring it back to null.
  r.pCut = reinterpret_cast<float*>(&r);
  r.Init();
  EXPECT_EQ(r.tOp, 0);
  EXPECT_EQ(r.idSource, -1);
  EXPECT_EQ(r.iSource, 0);
  EXPECT_EQ(r.idContent, -1);
  EXPECT_EQ(r.qRing, 10u);
  EXPECT_EQ(r.qCandidates, 8u);
  EXPECT_EQ(r.fLateFactor, 1.0);
  EXPECT_EQ(r.fSyncFactor, 0.6);
  EXPECT_EQ(r.timeout, 0xFFFFFFFFu);
  EXPECT_EQ(r.err, 0);
  EXPECT_EQ(r.pCut, nullptr);
  EXPECT_EQ(r.pOwner, nullptr);
  EXPECT_EQ(r.idOwner, 0);
  // The camera's words keep their places: the time-out is its -1 at byte 48.
  int32_t word48 = 0;
  std::memcpy(&word48, reinterpret_cast<const char*>(&r) + 48, sizeof(word48));
  EXPECT_EQ(word48, -1);
}

TEST(VideoControlGroups, EachGroupSetsItsSlots) {
  SLWVideoControlSlot slots[kVideoControlSlots];
  // 5 is a flag value the function never writes, so it tells an untouched slot from one set to 0
  // or 1; 77 shows that iValue survives.
  for (auto& s : slots) s = {5, 77};
  EXPECT_EQ(ExpandVideoControlGroups(0, slots), 0);
  // 16 is bit 4, just outside the four group bits, so it counts as no group at all.
  EXPECT_EQ(ExpandVideoControlGroups(16, slots), 0);
  EXPECT_EQ(slots[0].bApply, 5);  // unchanged
  ASSERT_EQ(ExpandVideoControlGroups(1, slots), 1);
  for (int i = 0; i < kVideoControlSlots; ++i) {
    const bool inGroup = (i >= 5 && i <= 7) || (i >= 9 && i <= 15);
    EXPECT_EQ(slots[i].bApply, inGroup ? 1 : 0) << "slot " << i;
    EXPECT_EQ(slots[i].iValue, 77);
  }
  ASSERT_EQ(ExpandVideoControlGroups(0xF, slots), 1);
  for (int i = 0; i < kVideoControlSlots; ++i) EXPECT_EQ(slots[i].bApply, 1) << i;
  ASSERT_EQ(ExpandVideoControlGroups(2 | 8, slots), 1);
  const int expected[] = {0, 1, 2, 8, 16, 17, 18};
  int set = 0;
  for (int i = 0; i < kVideoControlSlots; ++i) set += slots[i].bApply;
  // Flags are 0 or 1, so a sum of 7 together with the seven listed slots proves that no other slot
  // is set.
  EXPECT_EQ(set, 7);
  for (int i : expected) EXPECT_EQ(slots[i].bApply, 1) << i;
  EXPECT_EQ(ExpandVideoControlGroups(1, nullptr), 0);
}

TEST(FramesPerSecond, FromFrameDuration) {
  // 10000000 / 333333 is slightly above 30 and is cut to 30.
  EXPECT_EQ(FramesPerSecondOf(333333), 30);
  EXPECT_EQ(FramesPerSecondOf(400000), 25);
  EXPECT_EQ(FramesPerSecondOf(0), 0);
  EXPECT_EQ(FramesPerSecondOf(-5), 0);
}

}  // namespace
}  // namespace lw
