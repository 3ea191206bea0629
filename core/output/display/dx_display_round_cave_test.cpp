/*
 * Checks that a round-cave record survives the trip through a compound's float image, and that the
 * warp map built from it agrees with FillCurvedScreenMap. The first test varies one condition at a
 * time: geometry kind, image length, image presence. The second computes the screen map directly,
 * uses it as the expected result for CurvedScreenWarpMap, then spoils a parameter to reach the
 * refusal.
 */
#include "core/output/display/dx_display_round_cave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/records/round_cave_record.h"

namespace lw {
namespace {

// A round-cave compound: geometry kind 4, the record in a 10 x 1 float image.
void RoundCaveCompound(SLWCalibData* calib, const SLWRoundCaveRecord& record, int32_t texels) {
  calib->MethDesc.SetDefaults();
  calib->MethDesc.tCorrGeom = kCorrGeomRoundCave;
  SLWImageDesc desc;
  // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
  // as well.
  ASSERT_EQ(SLWImageDesc::Set(&desc, "roundcave", texels, 1, LW_PF_FLOAT_RGB, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(&calib->CamBmp, &desc, 1), 1);
  // The copy is bounded by the plane, as the 9-texel case gives fewer floats than the record's 29.
  std::memcpy(calib->CamBmp.planes[0]->data, &record,
              std::min<size_t>(sizeof record, calib->CamBmp.planes[0]->size));
}

TEST(RoundCaveParams, OnlyARoundCaveCompoundWithTheWholeRecordGivesThem) {
  SLWRoundCaveRecord record;
  RoundCaveDefaults(&record);
  float p[kCurvedScreenParamWords];
  {
    SLWCalibData calib;
    ASSERT_NO_FATAL_FAILURE(RoundCaveCompound(&calib, record, 10));
    ASSERT_TRUE(RoundCaveParamsOf(calib, p));
    EXPECT_EQ(std::memcmp(p, &record, sizeof p), 0);
    // The image still holds the whole record, so only the kind can cause the refusal.
    calib.MethDesc.tCorrGeom = 5;
    EXPECT_FALSE(RoundCaveParamsOf(calib, p)) << "another geometry kind";
  }
  SLWCalibData cut;
  ASSERT_NO_FATAL_FAILURE(RoundCaveCompound(&cut, record, 9));
  EXPECT_FALSE(RoundCaveParamsOf(cut, p)) << "27 floats hold no whole record";
  SLWCalibData none;
  none.MethDesc.tCorrGeom = kCorrGeomRoundCave;
  EXPECT_FALSE(RoundCaveParamsOf(none, p)) << "no image";
}

TEST(CurvedScreenWarpMap, ShownPixelsCarryTheirContentPositionTheOthersNothing) {
  SLWRoundCaveRecord record;
  RoundCaveDefaults(&record);
  float p[kCurvedScreenParamWords];
  std::memcpy(p, &record, sizeof p);
  constexpr int32_t kW = 48, kH = 27;
  std::vector<float> screen(kW * kH * 4), map;
  ASSERT_TRUE(FillCurvedScreenMap(p, kCurvedScreenParamWords, kW, kH, screen.data()));
  ASSERT_TRUE(CurvedScreenWarpMap(p, kW, kH, &map));
  ASSERT_EQ(map.size(), screen.size());
  int shown = 0, dark = 0;
  // Four floats per texel; the screen map's fourth tells shown from dark, while the warp map
  // carries that in its third.
  for (size_t i = 0; i < map.size(); i += 4) {
    if (screen[i + 3] > 0.5f) {
      ++shown;
      EXPECT_EQ(map[i], screen[i]);
      EXPECT_EQ(map[i + 1], screen[i + 1]);
      EXPECT_EQ(map[i + 2], 1.0f);
    } else {
      ++dark;
      EXPECT_EQ(map[i] + map[i + 1] + map[i + 2], 0.0f);
    }
    EXPECT_EQ(map[i + 3], 0.0f);
  }
  EXPECT_GT(shown, 0);
  EXPECT_GT(dark, 0) << "the image's top and bottom at the chord's middle lie off the content";
  // A parameter set FillCurvedScreenMap refuses leaves the map as it was.
  p[0] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(CurvedScreenWarpMap(p, kW, kH, &map));
  EXPECT_EQ(map.size(), screen.size());
  EXPECT_FALSE(CurvedScreenWarpMap(p, 1, kH, &map));
}

}  // namespace
}  // namespace lw
