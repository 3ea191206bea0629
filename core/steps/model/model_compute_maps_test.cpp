// The 3D-model computation's numbers (view margins, sub-mesh bands, the progress step) and the
// resampling of a rendering into the display's pixels through its displacement map: the margin
// offset, a displacement that would leave the rendering shortened along its direction, pixels
// without a valid displacement or outside the mask zero, and the inputs it refuses.
#include "core/steps/model/model_compute_maps.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/imaging/images/pixel_formats.h"

namespace LWRunTimeEnvironement {
namespace {

TEST(ModelComputeNumbers, MarginsBandsAndProgress) {
  // The default expansion (1, 1): every margin above -1 becomes 1.
  for (const float m : {-0.5f, 0.0f, 0.25f, 3.2f}) EXPECT_FLOAT_EQ(ModelViewMargin(m, 1, 1), 1.0f);
  EXPECT_FLOAT_EQ(ModelViewMargin(-1.0f, 1, 1), 0.0f);
  EXPECT_FLOAT_EQ(ModelViewMargin(3.2f, 1, 8), 5.0f);
  EXPECT_FLOAT_EQ(ModelViewMargin(3.2f, 0, 8), 4.0f);
  EXPECT_EQ(SubMeshBandRows(1920, 200000), 104);
  EXPECT_EQ(SubMeshBandRows(100000, 200000), 2) << "at least two rows";
  EXPECT_EQ(ModelProgressIncrement(100, 2), 11);
  EXPECT_EQ(ModelProgressIncrement(100, 0), 100);
  EXPECT_EQ(ModelProgressIncrement(0, 3), 0);
}

// A float image of width x height with channels floats a pixel, value f(x, y, c).
template <typename F>
void MakeFloat(lw::SLWImage* image, int32_t width, int32_t height, int32_t format, F f) {
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "map", width, height, format, 1, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(image, &desc, 1), 1);
  uint8_t* data = lw::SLWImage::GetPlane(image, 0)->data;
  for (int32_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<float*>(data + static_cast<size_t>(y) * desc.BytPerLn);
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t c = 0; c < desc.ChnPerPx; ++c) row[x * desc.ChnPerPx + c] = f(x, y, c);
    }
  }
}

float At(const lw::SLWImage& image, int32_t x, int32_t y, int32_t c) {
  const uint8_t* data = lw::SLWImage::GetPlane(&image, 0)->data;
  const auto* row =
      reinterpret_cast<const float*>(data + static_cast<size_t>(y) * image.desc.BytPerLn);
  return row[x * image.desc.ChnPerPx + c];
}

class ResampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rendering: two pixels of margin on each side of a 6 x 4 display; channel 0 = x,
    // channel 1 = y, channel 2 = 7, channel 3 = 1.
    MakeFloat(&K, 10, 8, lw::LW_PF_FLOAT_RGBA, [](int32_t x, int32_t y, int32_t c) {
      return c == 0 ? static_cast<float>(x) : c == 1 ? static_cast<float>(y) : c == 2 ? 7.0f : 1.0f;
    });
    MakeFloat(&D, 6, 4, lw::LW_PF_FLOAT_RGB, [](int32_t, int32_t, int32_t) { return -9.0f; });
  }
  void Displace(float dx, float dy, float v) {
    MakeFloat(&M, 7, 5, lw::LW_PF_FLOAT_RGB, [=](int32_t, int32_t, int32_t c) {
      return c == 0 ? dx : c == 1 ? dy : v;
    });
  }
  lw::SLWImage K, D, M, L;
};

TEST_F(ResampleTest, TheMarginsAndTheDisplacementPlaceTheSample) {
  Displace(0.5f, -0.25f, 2.0f);
  int error = 0;
  ASSERT_EQ(ResampleThroughDisplacement(&D, 0, K, 0, M, nullptr, 2.0f, 1.0f, &error), 1);
  EXPECT_FLOAT_EQ(At(D, 3, 2, 0), 5.5f);
  EXPECT_FLOAT_EQ(At(D, 3, 2, 1), 2.75f);
  EXPECT_FLOAT_EQ(At(D, 3, 2, 2), 7.0f) << "the first three of the four channels";
  // Without a valid displacement: zero.
  Displace(0.5f, -0.25f, 0.5f);
  ASSERT_EQ(ResampleThroughDisplacement(&D, 0, K, 0, M, nullptr, 2.0f, 1.0f, &error), 1);
  EXPECT_FLOAT_EQ(At(D, 3, 2, 0), 0.0f);
  EXPECT_FLOAT_EQ(At(D, 3, 2, 2), 0.0f);
}

TEST_F(ResampleTest, ADisplacementLeavingTheRenderingIsShortenedAlongItself) {
  // From (5 + 2, 1 + 1) = (7, 2) by (8, 4): x reaches the last column 9 after a quarter of the
  // step, so y moves a quarter of 4.
  Displace(8.0f, 4.0f, 1.0f);
  int error = 0;
  ASSERT_EQ(ResampleThroughDisplacement(&D, 0, K, 0, M, nullptr, 2.0f, 1.0f, &error), 1);
  EXPECT_FLOAT_EQ(At(D, 5, 1, 0), 9.0f);
  EXPECT_FLOAT_EQ(At(D, 5, 1, 1), 3.0f);
  // Then along y: from (0 + 2, 3 + 1) = (2, 4) by (-1, 12): y reaches row 7 after a quarter.
  Displace(-1.0f, 12.0f, 1.0f);
  ASSERT_EQ(ResampleThroughDisplacement(&D, 0, K, 0, M, nullptr, 2.0f, 1.0f, &error), 1);
  EXPECT_FLOAT_EQ(At(D, 0, 3, 0), 1.75f);
  EXPECT_FLOAT_EQ(At(D, 0, 3, 1), 7.0f);
}

TEST_F(ResampleTest, TheMaskRefusesItsOutside) {
  Displace(0.0f, 0.0f, 1.0f);
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "mask", 10, 8, lw::LW_PF_GREY8, 1, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&L, &desc, 1), 1);
  uint8_t* mask = lw::SLWImage::GetPlane(&L, 0)->data;
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 10; ++x) mask[y * desc.BytPerLn + x] = x < 5 ? 255 : 128;
  }
  int error = 0;
  ASSERT_EQ(ResampleThroughDisplacement(&D, 0, K, 0, M, &L, 2.0f, 2.0f, &error), 1);
  EXPECT_FLOAT_EQ(At(D, 2, 1, 0), 4.0f);
  EXPECT_FLOAT_EQ(At(D, 3, 1, 0), 0.0f) << "128 is outside";
}

TEST_F(ResampleTest, InputsItRefuses) {
  int error = 0;
  Displace(0.0f, 0.0f, 1.0f);
  EXPECT_EQ(ResampleThroughDisplacement(&D, 0, K, 0, M, nullptr, -1.0f, 1.0f, &error), -1);
  EXPECT_EQ(error, kErrResampleInputs);
  EXPECT_EQ(ResampleThroughDisplacement(&D, 0, K, 1, M, nullptr, 1.0f, 1.0f, &error), -1);
  EXPECT_EQ(error, kErrResampleInputs) << "no plane 1";
  MakeFloat(&M, 5, 5, lw::LW_PF_FLOAT_RGB, [](int32_t, int32_t, int32_t) { return 1.0f; });
  EXPECT_EQ(ResampleThroughDisplacement(&D, 0, K, 0, M, nullptr, 1.0f, 1.0f, &error), -1);
  EXPECT_EQ(error, kErrResampleMap) << "narrower than the display";
  MakeFloat(&M, 7, 5, lw::LW_PF_FLOAT_GREY, [](int32_t, int32_t, int32_t) { return 1.0f; });
  EXPECT_EQ(ResampleThroughDisplacement(&D, 0, K, 0, M, nullptr, 1.0f, 1.0f, &error), -1);
  EXPECT_EQ(error, kErrResampleMap) << "one channel";
}

TEST(TextureCoordinateMap, ContentCoordinatesOrWhereTheObserverSees) {
  // Content coordinates: the valid ones with 1, the others zeros.
  lw::SLWImage S;
  MakeFloat(&S, 4, 2, lw::LW_PF_FLOAT_RGB, [](int32_t x, int32_t y, int32_t c) {
    return c == 0   ? 0.25f * static_cast<float>(x)
           : c == 1 ? 0.5f * static_cast<float>(y)
                    : (x == 3 ? 0.5f : 1.0f);
  });
  lw::SLWImage T;
  int error = 0;
  ASSERT_EQ(BuildTextureCoordinateMap(S, nullptr, &T, &error), 1);
  EXPECT_EQ(T.desc.Width, 4);
  EXPECT_FLOAT_EQ(At(T, 2, 1, 0), 0.5f);
  EXPECT_FLOAT_EQ(At(T, 2, 1, 1), 0.5f);
  EXPECT_FLOAT_EQ(At(T, 2, 1, 2), 1.0f);
  EXPECT_FLOAT_EQ(At(T, 3, 1, 0), 0.0f) << "validity 0.5 is not valid";
  EXPECT_FLOAT_EQ(At(T, 3, 1, 2), 0.0f);

  // An observer 1000 in front of the origin, looking at it, seeing a 1000 x 1000 square: the
  // origin in the middle, (250, 250, 0) a quarter to the right and up.
  lw::SLWPoseRecord observer{};
  ASSERT_EQ(lw::SLWPoseRecord::InitDefault(&observer, 1000, 1000), 1);
  observer.vEyePoint[2] = 1000.0;
  ASSERT_EQ(lw::SLWPoseRecord::ResolveLookAt(&observer), 1);
  lw::SLWImage P;
  MakeFloat(&P, 2, 1, lw::LW_PF_FLOAT_RGBA, [](int32_t x, int32_t, int32_t c) {
    const float p[4] = {250.0f * static_cast<float>(x), 250.0f * static_cast<float>(x), 0, 1};
    return p[c];
  });
  ASSERT_EQ(BuildTextureCoordinateMap(P, &observer, &T, &error), 1);
  EXPECT_NEAR(At(T, 0, 0, 0), 0.5f, 1e-5f);
  EXPECT_NEAR(At(T, 0, 0, 1), 0.5f, 1e-5f);
  EXPECT_NEAR(At(T, 1, 0, 0), 0.75f, 1e-4f);
  EXPECT_NEAR(At(T, 1, 0, 1), 0.25f, 1e-4f) << "up is towards the top";
  EXPECT_FLOAT_EQ(At(T, 1, 0, 2), 1.0f);
  // Positions need four floats a pixel with an observer.
  EXPECT_EQ(BuildTextureCoordinateMap(S, &observer, &T, &error), -1);
  EXPECT_EQ(error, kErrResampleInputs);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
