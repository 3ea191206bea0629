/*
 * Checks MakeMappingImage on small synthetic records: which settings allow a mapping, which plane
 * is taken, and how a second mapping is merged in. The values of each plane carry its index, so a
 * result shows which planes it came from.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_record_queries.h"
#include "core/imaging/records/calib_records.h"

namespace lw {
namespace {

// A record whose projector map has n planes of 4 x 3 points: plane k holds (k + 0.1, k + 0.2,
// validity) with the validity 1 except at pixel 0 of plane 3.
struct Record {
  SLWCalibData data;
  explicit Record(int32_t geom, int32_t color, int32_t planes) {
    data.MethDesc.tCorrGeom = geom;
    data.MethDesc.tCorrColor = color;
    SLWImageDesc desc;
    SLWImageDesc::Set(&desc, "prj", 4, 3, LW_PF_FLOAT_RGB, planes, 77, 0, -1);
    EXPECT_EQ(SLWImage::Create(&data.PrjBmp, &desc, 1), 1);
    for (int32_t k = 0; k < planes; ++k) {
      SLWImageBuffer* plane = SLWImage::GetPlane(&data.PrjBmp, k);
      auto* f = reinterpret_cast<float*>(plane->data);
      for (int i = 0; i < 12; ++i) {
        f[3 * i] = k + 0.1f;
        f[3 * i + 1] = k + 0.2f;
        f[3 * i + 2] = k == 3 && i == 0 ? 0.0f : 1.0f;
      }
      // The floats are written directly, so the plane has to be marked as filled; MakeMappingImage
      // takes no plane without this state.
      plane->state = 1;
    }
  }
  const float* Plane(SLWImage& image, int k) {
    return reinterpret_cast<const float*>(SLWImage::GetPlane(&image, k)->data);
  }
};

TEST(MakeMappingImage, RecordsThatAllowNoMappingGiveZero) {
  SLWImage out;
  for (const int32_t geom : {0, 3}) {
    Record r(geom, 0, 1);
    EXPECT_EQ(SLWCalibData::MakeMappingImage(&r.data, &out), 0) << geom;
  }
  // Colour kind 2 needs bit 0 of fExtCorrColor, which is not set here, so plane 1 is not used.
  Record noFlag(1, 2, 2);
  EXPECT_EQ(SLWCalibData::MakeMappingImage(&noFlag.data, &out), 0);
  Record noSecond(2, 0, 3);  // no plane 3 and no homography
  EXPECT_EQ(SLWCalibData::MakeMappingImage(&noSecond.data, &out), 0);
}

TEST(MakeMappingImage, OneGeometryPlaneIsTheProjectorMapsFirst) {
  Record r(1, 0, 4);
  SLWImage out;
  ASSERT_EQ(SLWCalibData::MakeMappingImage(&r.data, &out), 1);
  EXPECT_EQ(SLWImage::PlaneCount(&out), 1);
  EXPECT_EQ(out.desc.TmPerBm, 77u);
  EXPECT_EQ(SLWImage::GetPlane(&out, 0)->userWord, 1);
  EXPECT_FLOAT_EQ(r.Plane(out, 0)[0], 0.1f);

  Record flagged(1, 2, 2);
  flagged.data.MethDesc.fExtCorrColor = 1;
  ASSERT_EQ(SLWCalibData::MakeMappingImage(&flagged.data, &out), 1);
  EXPECT_FLOAT_EQ(r.Plane(out, 0)[0], 1.1f);  // plane 1 of the map
}

TEST(MakeMappingImage, TwoGeometryPlanesMergeTheSecondMapping) {
  Record r(2, 0, 4);
  SLWImage out;
  ASSERT_EQ(SLWCalibData::MakeMappingImage(&r.data, &out), 1);
  EXPECT_EQ(SLWImage::PlaneCount(&out), 2);
  const float* merged = r.Plane(out, 0);
  EXPECT_FLOAT_EQ(merged[0], 0.0f);  // plane 3 not valid there
  EXPECT_EQ(merged[2], 0.0f);
  // Pixel 1 is valid in both planes: 0.1 x 1 + 3.1 = 3.2 in x and 0.2 + 3.2 = 3.4 in y.
  EXPECT_FLOAT_EQ(merged[3], 0.1f * 1.0f + 3.1f);
  EXPECT_FLOAT_EQ(merged[4], 0.2f + 3.2f);
  EXPECT_EQ(merged[5], 1.0f);

  Record h(2, 0, 3);  // the homography stands in for plane 3
  h.data.LoD0Plane.bFilled = 1;
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(h.data.LoD0Plane.HomoMat3x3, identity, sizeof identity);
  ASSERT_EQ(SLWCalibData::MakeMappingImage(&h.data, &out), 1);
  EXPECT_EQ(SLWImage::GetPlane(&out, 1)->userWord, 2);
  const float* viaHomography = h.Plane(out, 0);
  // Index 5 is row 1, column 1 at 4 pixels per row. The identity adds the pixel's normalized
  // place, 1/4 and 1/3, giving 0.35 and about 0.533.
  EXPECT_FLOAT_EQ(viaHomography[3 * 5], 0.1f + 1.0f / 4);  // pixel (1, 1): x 0.1 + 1/4
  EXPECT_FLOAT_EQ(viaHomography[3 * 5 + 1], 0.2f + 1.0f / 3);
}

}  // namespace
}  // namespace lw
