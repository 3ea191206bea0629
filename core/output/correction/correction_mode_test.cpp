#include "core/output/correction/correction_mode.h"

#include <gtest/gtest.h>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

void GiveMap(SLWImage* image) {
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, nullptr, 4, 4, LW_PF_GREY8, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(image, &desc, 1), 1);
}

TEST(ChooseCorrectionMode, StoredModeAndMapsByTable) {
  struct Case {
    int32_t stored;
    bool prjMap;
    bool camMap;
    int32_t requested;
    int32_t expected;
  } cases[] = {
      {2, false, false, 0, 2},  // a stored mode other than 5 stands without maps
      {2, true, true, 3, 2},   {1, false, true, 7, 1},
      {5, true, true, 0, 5},   {5, true, true, 2, 5},
      {5, true, false, 0, 0},  // mode 5 needs both maps
      {5, false, true, 0, 0},  {5, false, false, 0, 0},
      {0, true, true, 0, 5},  // nothing stored: the maps give 5 when nothing else is asked
      {0, true, true, 2, 0},   {0, true, false, 0, 0},
      {0, false, true, 0, 0},  {0, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SLWCalibData record;
    record.MethDesc.tCorrGeom = c.stored;
    if (c.prjMap) GiveMap(&record.PrjBmp);
    if (c.camMap) GiveMap(&record.CamBmp);
    EXPECT_EQ(ChooseCorrectionMode(&record, c.requested), c.expected)
        << "stored " << c.stored << " maps " << c.prjMap << c.camMap << " requested "
        << c.requested;
  }
  EXPECT_EQ(ChooseCorrectionMode(nullptr, 0), 0);
}

// A map whose descriptor was set but whose planes were never made is missing.
TEST(ChooseCorrectionMode, AMapWithoutPlanesIsMissing) {
  SLWCalibData record;
  GiveMap(&record.PrjBmp);
  ASSERT_EQ(SLWImageDesc::Set(&record.CamBmp.desc, nullptr, 4, 4, LW_PF_GREY8, 1, 0, 0, 0), 1);
  EXPECT_EQ(ChooseCorrectionMode(&record, 0), 0);
  record.MethDesc.tCorrGeom = 5;
  EXPECT_EQ(ChooseCorrectionMode(&record, 0), 0);
}

}  // namespace
}  // namespace lw
