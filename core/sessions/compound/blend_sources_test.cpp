// The blend and geometry sources of a display's record and the two output corrections, on
// small images whose values show each rule.
#include "core/sessions/compound/blend_sources.h"

#include <gtest/gtest.h>

#include "core/sessions/multi/multi_result_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using testing::SetFloatImage;

constexpr int32_t kW = 4, kH = 2;

// A geometry image, all pixels valid; a plane list whose plane 2 holds the given levels.
struct Fixture {
  lw::SLWImage geometry, planes, weights;
  explicit Fixture(const std::vector<cv::Vec3f>& levels) {
    SetFloatImage(&geometry, kW, kH, 1);
    SetFloatImage(&planes, kW, kH, 3);
    SetFloatImage(&weights, kW, kH, 1);
    lw::PlaneMat(&geometry, 0).setTo(cv::Scalar(0.5, 0.5, 1.0));
    lw::PlaneMat(&weights, 0).setTo(cv::Scalar::all(1.0));
    cv::Mat level = lw::PlaneMat(&planes, 2);
    for (int32_t i = 0; i < kW * kH; ++i) level.at<cv::Vec3f>(i / kW, i % kW) = levels[i];
  }
  float Weight(int32_t i) { return lw::PlaneMat(&weights, 0).at<cv::Vec3f>(i / kW, i % kW)[0]; }
};

TEST(OutputCorrectionsTest, HighlightsComeDownToTheMeanOfWhatLiesAboveTheMean) {
  // Levels 0.2 x 4, 0.6, 0.8, 1.0, 1.0: mean 0.525; above it 0.6, 0.8, 1.0, 1.0, mean 0.85.
  Fixture f({cv::Vec3f::all(0.2f), cv::Vec3f::all(0.2f), cv::Vec3f::all(0.2f), cv::Vec3f::all(0.2f),
             cv::Vec3f::all(0.6f), cv::Vec3f::all(0.8f), cv::Vec3f::all(1.0f),
             cv::Vec3f::all(1.0f)});
  EXPECT_EQ(CompensateOutputHighlights(&f.weights, &f.geometry, &f.planes, 2, 1.0f), 1);
  EXPECT_FLOAT_EQ(f.Weight(0), 1.0f);
  EXPECT_FLOAT_EQ(f.Weight(5), 1.0f);
  EXPECT_NEAR(f.Weight(6), 0.85f, 1e-5);
  // Factor 0.5 moves the target half way back to the mean: 0.6875.
  Fixture half({cv::Vec3f::all(0.2f), cv::Vec3f::all(0.2f), cv::Vec3f::all(0.2f),
                cv::Vec3f::all(0.2f), cv::Vec3f::all(0.6f), cv::Vec3f::all(0.8f),
                cv::Vec3f::all(1.0f), cv::Vec3f::all(1.0f)});
  EXPECT_EQ(CompensateOutputHighlights(&half.weights, &half.geometry, &half.planes, 2, 0.5f), 1);
  EXPECT_NEAR(half.Weight(6), 0.6875f, 1e-5);
  // Even levels: nothing above the mean, nothing scaled.
  Fixture even(std::vector<cv::Vec3f>(kW * kH, cv::Vec3f::all(0.7f)));
  EXPECT_EQ(CompensateOutputHighlights(&even.weights, &even.geometry, &even.planes, 2, 1.0f), 1);
  for (int32_t i = 0; i < kW * kH; ++i) EXPECT_FLOAT_EQ(even.Weight(i), 1.0f);
  // A missing plane is refused.
  EXPECT_EQ(CompensateOutputHighlights(&even.weights, &even.geometry, &even.planes, 5, 1.0f), 0);
}

TEST(OutputCorrectionsTest, ChromaShiftsTheFactorsAgainstTheCastAndLiftsNegatives) {
  struct Case {
    cv::Vec3f level;
    float factors[3];
    float expected[3];
  } cases[] = {
      // Neutral: unchanged.
      {{0.5f, 0.5f, 0.5f}, {1.0f, 0.9f, 0.8f}, {1.0f, 0.9f, 0.8f}},
      // The first channel 0.2 above: the third factor comes down, the mean is restored.
      {{0.7f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.0f}, {1.0f + 0.2f / 3, 1.0f + 0.2f / 3, 0.8f + 0.2f / 3}},
      // A factor that would be negative lifts all three so that the smallest is 0.
      {{0.5f, 0.5f, 1.0f}, {0.2f, 0.6f, 0.6f}, {0.0f, 0.9f, 0.9f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factors[0]);
    Fixture f(std::vector<cv::Vec3f>(kW * kH, c.level));
    float factors[3] = {c.factors[0], c.factors[1], c.factors[2]};
    ASSERT_EQ(CompensateOutputChroma(2, factors, &f.geometry, &f.planes), 1);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(factors[k], c.expected[k], 1e-5) << k;
  }
}

TEST(BlendSourcesTest, GeometryWithoutSecondMappingIsThePlaneAsItStands) {
  const auto rig = lwos::rig::test::MakeRig(testing::SmallDefaultRig(12));
  ASSERT_NE(rig, nullptr);
  testing::RigDisplay d = testing::MakeRigDisplay(*rig, 0);
  lw::SLWCalibData& r = *d.record;
  r.colorAdjustment.lod = 0.5f;
  lw::SLWImage::GetPlane(&r.PrjBmp, 3)->state = 0;  // no second mapping
  for (const int32_t geometry : {1, 2}) {
    SCOPED_TRACE(geometry);
    r.MethDesc.tCorrGeom = geometry;
    lw::SLWImage out, coverage;
    SetFloatImage(&out, r.PrjBmp.desc.Width, r.PrjBmp.desc.Height, 1);
    SetFloatImage(&coverage, r.CamBmp.desc.Width, r.CamBmp.desc.Height, 1);
    ASSERT_EQ(FetchGeometrySource(nullptr, &out, &r, 1.0f), 1);
    EXPECT_EQ(cv::norm(lw::PlaneMat(&out, 0), lw::PlaneMat(&r.PrjBmp, 0), cv::NORM_INF), 0);
    ASSERT_EQ(FetchBlendSource(nullptr, &coverage, &r, 1.0f), 1);
    EXPECT_EQ(cv::norm(lw::PlaneMat(&coverage, 0), lw::PlaneMat(&r.CamBmp, 3), cv::NORM_INF), 0);
  }
  // With its second mapping in plane 3, plane 0 adds its lod share.
  lw::PlaneMat(&r.PrjBmp, 3).setTo(cv::Scalar(0.25, 0.25, 1.0));
  lw::SLWImage::GetPlane(&r.PrjBmp, 3)->state = 1;
  lw::PlaneMat(&r.PrjBmp, 0).setTo(cv::Scalar(0.1, -0.1, 1.0));
  lw::SLWImage out;
  SetFloatImage(&out, r.PrjBmp.desc.Width, r.PrjBmp.desc.Height, 1);
  ASSERT_EQ(FetchGeometrySource(nullptr, &out, &r, 1.0f), 1);
  const cv::Vec3f v = lw::PlaneMat(&out, 0).at<cv::Vec3f>(0, 0);
  EXPECT_NEAR(v[0], 0.30f, 1e-6);
  EXPECT_NEAR(v[1], 0.20f, 1e-6);
  // A grid record needs the display output to draw its sources; another colour method has none.
  r.MethDesc.tCorrColor = 3;
  r.MethDesc.tCorrGeom = 5;
  EXPECT_EQ(FetchGeometrySource(nullptr, &out, &r, 1.0f), 0);
  EXPECT_EQ(FetchBlendSource(nullptr, &out, &r, 1.0f), 0);
  r.MethDesc.tCorrGeom = 1;
  EXPECT_EQ(FetchGeometrySource(nullptr, &out, &r, 1.0f), 0);
  EXPECT_EQ(FetchBlendSource(nullptr, &out, &r, 1.0f), 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
