#include "core/imaging/analysis/net_blend_weights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/imaging/analysis/analysis_test_support.h"

namespace lw {
namespace {

using analysis_test::FloatAt;
using analysis_test::ImageList;
using analysis_test::MakeImage;

constexpr int kCameraWidth = 40, kCameraHeight = 4;

// Coverage of one core over camera columns [from, to) of every row.
SLWImage* AddCore(ImageList& list, int from, int to, float value = 1.0f) {
  SLWImage* c = list.Add(kCameraWidth, kCameraHeight, LW_PF_FLOAT_GREY);
  for (int y = 0; y < kCameraHeight; ++y) {
    for (int x = from; x < to; ++x) FloatAt(c, 0, x, y)[0] = value;
  }
  return c;
}

// A one-row point map whose pixel i lands at camera column columns[i] (centre), row 1.
void MakeMap(SLWImage* map, std::initializer_list<float> columns) {
  MakeImage(map, static_cast<int>(columns.size()), 1, LW_PF_FLOAT_RGB);
  int i = 0;
  for (const float c : columns) {
    float* p = FloatAt(map, 0, i++, 0);
    p[0] = (c + 0.5f) / kCameraWidth;
    p[1] = 1.5f / kCameraHeight;
    p[2] = 1.0f;
  }
}

TEST(ComputeNetBlendWeights, SharesOfOverlappingAndDisjointCores) {
  SLWImage map, result;
  MakeMap(&map, {2, 3, 18, 20, 22, 36});
  struct Case {
    int from1, to1;
    float weights[6], single[6];
  };
  const Case cases[] = {
      // Overlap 16..23: half the coverage each, single-coverage measure 0 there.
      {16, 40, {1, 1, 0.5f, 0.5f, 0.5f, 0}, {1, 1, 0, 0, 0, 1}},
      // Disjoint (core 1 from 24 on): one core per pixel, the counts stay.
      {24, 40, {1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 1}},
  };
  for (const Case& k : cases) {
    ImageList cores;
    AddCore(cores, 0, 24);
    AddCore(cores, k.from1, k.to1);
    int error = -1;
    ASSERT_EQ(1, ComputeNetBlendWeights(&cores.list, &error, &result, &map, 0));
    EXPECT_EQ(0, error);
    EXPECT_EQ(LW_PF_FLOAT_RGB, result.desc.tImage);
    for (int i = 0; i < 6; ++i) {
      // Pixel 5 lands outside the own coverage: no weight is sampled there.
      if (i == 5) continue;
      EXPECT_FLOAT_EQ(k.weights[i], FloatAt(&result, 0, i, 0, 1)) << i;
      EXPECT_FLOAT_EQ(k.single[i], FloatAt(&result, 1, i, 0, 2)) << i;
    }
    // The unsampled pixel next to a confident one takes its weight raised to 1.2.
    EXPECT_FLOAT_EQ(std::pow(k.weights[4], 1.2f), FloatAt(&result, 0, 5, 0, 0));
  }
}

TEST(ComputeNetBlendWeights, SingleCoreOutsidePointsAndFill) {
  SLWImage map, result;
  MakeMap(&map, {2, 3, 4, 5});
  FloatAt(&map, 0, 1, 0)[2] = 0.0f;                                     // invalid
  FloatAt(&map, 0, 3, 0)[0] = 1.0f;                                     // x = 1.0: outside
  FloatAt(&map, 0, 2, 0)[1] = std::numeric_limits<float>::quiet_NaN();  // outside as well
  ImageList one;
  AddCore(one, 0, 40);
  ASSERT_EQ(1, ComputeNetBlendWeights(&one.list, nullptr, &result, &map, 0));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(1.0f, FloatAt(&result, 0, i, 0, 0));
    EXPECT_EQ(0.0f, FloatAt(&result, 1, i, 0, 0));
  }
  ImageList two;
  AddCore(two, 0, 24);
  AddCore(two, 0, 24);  // equal cores: 0.5 each
  for (const int fill : {0, 1}) {
    ASSERT_EQ(1, ComputeNetBlendWeights(&two.list, nullptr, &result, &map, fill));
    EXPECT_FLOAT_EQ(0.5f, FloatAt(&result, 0, 0, 0, 0));
    EXPECT_FLOAT_EQ(fill ? std::pow(0.5f, 1.2f) : 0.0f, FloatAt(&result, 0, 1, 0, 0));
    // Outside points: 1 once a neighbour is confident (pixel 2 borders pixel 1 only after it
    // was filled, pixel 3 borders pixel 2).
    EXPECT_EQ(fill ? 1.0f : 0.0f, FloatAt(&result, 0, 2, 0, 0));
    EXPECT_EQ(fill ? 1.0f : 0.0f, FloatAt(&result, 0, 3, 0, 0));
  }
}

TEST(ComputeNetBlendWeights, InfiniteCoverageCountsAsUncovered) {
  SLWImage map, result;
  MakeMap(&map, {10});
  ImageList cores;
  AddCore(cores, 0, 24);
  AddCore(cores, 0, 24, std::numeric_limits<float>::infinity());
  AddCore(cores, 0, 24, std::numeric_limits<float>::quiet_NaN());
  ASSERT_EQ(1, ComputeNetBlendWeights(&cores.list, nullptr, &result, &map, 0));
  EXPECT_EQ(1.0f, FloatAt(&result, 0, 0, 0, 0));
}

TEST(ComputeNetBlendWeights, RefusalsWithTheirErrors) {
  SLWImage map, grey, result;
  MakeMap(&map, {1, 2});
  MakeImage(&grey, 2, 1, LW_PF_FLOAT_GREY);
  ImageList cores;
  AddCore(cores, 0, 10);
  AddCore(cores, 0, 10);
  int error = 0;
  EXPECT_EQ(0, ComputeNetBlendWeights(&cores.list, &error, &result, &grey, 0));
  EXPECT_EQ(13, error);
  ImageList empty;
  EXPECT_EQ(0, ComputeNetBlendWeights(&empty.list, &error, &result, &map, 0));
  EXPECT_EQ(5, error);
  empty.list.PushBack(nullptr);
  EXPECT_EQ(0, ComputeNetBlendWeights(&empty.list, &error, &result, &map, 0));
  EXPECT_EQ(5, error);
  ImageList rgb;
  rgb.Add(kCameraWidth, kCameraHeight, LW_PF_FLOAT_RGB);
  EXPECT_EQ(0, ComputeNetBlendWeights(&rgb.list, &error, &result, &map, 0));
  EXPECT_EQ(13, error);
  cores.Add(kCameraWidth + 1, kCameraHeight, LW_PF_FLOAT_GREY);
  EXPECT_EQ(0, ComputeNetBlendWeights(&cores.list, &error, &result, &map, 0));
  EXPECT_EQ(13, error);
  cores.list.data[2] = nullptr;
  EXPECT_EQ(0, ComputeNetBlendWeights(&cores.list, &error, &result, &map, 0));
  EXPECT_EQ(13, error);
  EXPECT_EQ(0, SLWImage::PlaneCount(&result));  // nothing made
}

}  // namespace
}  // namespace lw
