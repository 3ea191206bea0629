/*
 * Exercises the overlap count painting and the channel threshold on images a few pixels wide,
 * where each expected value can be worked out by hand. Each test builds zero-filled images, sets
 * single floats through the support helpers, makes the call and reads plane bytes back. Some
 * images are reused across calls, so the order of the steps within a test matters.
 */
#include "core/imaging/analysis/analysis_conventions.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/imaging/analysis/analysis_test_support.h"

namespace lw {
namespace {

using analysis_test::ByteAt;
using analysis_test::FloatAt;
using analysis_test::ImageList;
using analysis_test::MakeImage;

TEST(BuildOverlapCountImage, ColoursByCount) {
  ImageList maps;
  for (int i = 0; i < 3; ++i) maps.Add(3, 1, LW_PF_FLOAT_RGB);
  // Pixel 0 valid in all three maps, pixel 1 in one, pixel 2 in none (NaN never counts).
  for (int i = 0; i < 3; ++i) FloatAt(maps[i], 0, 0, 0)[2] = 1.0f;
  FloatAt(maps[1], 0, 1, 0)[2] = 0.9f;
  FloatAt(maps[2], 0, 2, 0)[2] = std::numeric_limits<float>::quiet_NaN();
  FloatAt(maps[0], 0, 2, 0)[2] = 0.5f;  // equal to the threshold
  // The null entry is skipped: the call still succeeds and the largest count stays 3.
  maps.list.PushBack(nullptr);
  SLWImage out;
  MakeImage(&out, 3, 1, LW_PF_FLOAT_RGBA, 2);
  // The counts are 3, 1 and 0 with n = 3, so white is scaled by 3/3 and 1/3, and the third pixel
  // takes the start colour.
  ASSERT_EQ(1, BuildOverlapCountImage(&out, &maps.list, 1, nullptr, nullptr, 0.5f));
  const float third = 1.0f / 3.0f;
  const float expected[3][4] = {{1, 1, 1, 1}, {third, third, third, 1}, {0, 0, 0, 1}};
  for (int x = 0; x < 3; ++x) {
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(expected[x][k], FloatAt(&out, 1, x, 0, k)) << x;
  }
  EXPECT_EQ(1, SLWImage::GetPlane(&out, 1)->state);
  EXPECT_EQ(0.0f, FloatAt(&out, 0, 0, 0, 3));  // other planes untouched
  // Own colours: the start colour only for count 0, the end colour scaled by j / n, alpha kept.
  const float start[4] = {0.1f, 0.2f, 0.3f, 0.4f}, end[4] = {0.6f, 0.3f, 0.9f, 0.5f};
  SLWImage rgb;
  MakeImage(&rgb, 3, 1, LW_PF_FLOAT_RGB);
  ASSERT_EQ(1, BuildOverlapCountImage(&rgb, &maps.list, 0, start, end, 0.5f));
  // Pixel 1 has count 1, so its green is 0.3 * 1/3 = 0.1, and multiplying by 3 gives the end
  // colour back.
  EXPECT_FLOAT_EQ(0.3f, FloatAt(&rgb, 0, 1, 0, 1) * 3.0f);
  EXPECT_FLOAT_EQ(0.3f, FloatAt(&rgb, 0, 2, 0, 2));
  EXPECT_FLOAT_EQ(0.9f, FloatAt(&rgb, 0, 0, 0, 2));
  // An empty list: the start colour everywhere.
  ImageList none;
  ASSERT_EQ(1, BuildOverlapCountImage(&rgb, &none.list, 0, start, end, 0.5f));
  EXPECT_FLOAT_EQ(0.2f, FloatAt(&rgb, 0, 0, 0, 1));
}

TEST(BuildOverlapCountImage, RefusalsAndUnpaintedOutputs) {
  ImageList maps;
  maps.Add(3, 1, LW_PF_FLOAT_RGB);
  maps.Add(4, 1, LW_PF_FLOAT_RGB);
  SLWImage out;
  MakeImage(&out, 3, 1, LW_PF_FLOAT_RGB);
  // The marker value shows that a refused call leaves the output as it was.
  FloatAt(&out, 0, 0, 0)[0] = 5.0f;
  EXPECT_EQ(0, BuildOverlapCountImage(&out, &maps.list, 0, nullptr, nullptr, 0.5f));
  EXPECT_EQ(5.0f, FloatAt(&out, 0, 0, 0, 0));
  // Shortening the list hides the map of width 4, so the next refusal comes from the missing plane
  // 1 of the output.
  maps.list.count = 1;
  EXPECT_EQ(0, BuildOverlapCountImage(&out, &maps.list, 1, nullptr, nullptr, 0.5f));
  ImageList grey;
  grey.Add(3, 1, LW_PF_FLOAT_GREY);
  // Grey maps have no third channel to read validity from.
  EXPECT_EQ(0, BuildOverlapCountImage(&out, &grey.list, 0, nullptr, nullptr, 0.5f));
  SLWImage bytes;
  MakeImage(&bytes, 3, 1, LW_PF_BGR24);
  EXPECT_EQ(1, BuildOverlapCountImage(&bytes, &maps.list, 0, nullptr, nullptr, 0.5f));
  EXPECT_EQ(0, ByteAt(&bytes, 0, 0, 0));
}

TEST(ThresholdChannelToMask, PaddedLinesAndThresholds) {
  SLWImage source, mask;
  MakeImage(&source, 5, 2, LW_PF_FLOAT_RGB);
  FloatAt(&source, 0, 0, 0)[1] = 0.6f;
  FloatAt(&source, 0, 1, 0)[1] = 0.5f;  // equal: not above
  FloatAt(&source, 0, 4, 1)[1] = 2.0f;
  FloatAt(&source, 0, 3, 1)[1] = std::numeric_limits<float>::quiet_NaN();
  // The mask starts without a layout and is made here: 5 grey bytes per line plus 3 of padding
  // give 8. The loop below reads the padding too, which must be 0.
  ASSERT_EQ(1, ThresholdChannelToMask(&mask, &source, 1, 0.5f));
  EXPECT_EQ(LW_PF_GREY8, mask.desc.tImage);
  EXPECT_EQ(8, mask.desc.BytPerLn);
  EXPECT_EQ(3, mask.desc.PadPerLn);
  const uint8_t expected[2][8] = {{255, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 255, 0, 0, 0}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(expected[y][x], SLWImage::GetPlane(&mask, 0)->rows[y][x]);
  }
  EXPECT_EQ(1, SLWImage::GetPlane(&mask, 0)->state);
  // An existing mask of the right layout is cleared and reused.
  FloatAt(&source, 0, 0, 0)[1] = 0.0f;
  // Pixel 0 was 255 after the first call, so a 0 here proves that the old contents are gone.
  ASSERT_EQ(1, ThresholdChannelToMask(&mask, &source, 1, 0.5f));
  EXPECT_EQ(0, ByteAt(&mask, 0, 0, 0));
  // A three-channel source has channels 0 to 2.
  EXPECT_EQ(0, ThresholdChannelToMask(&mask, &source, 3, 0.5f));
  EXPECT_EQ(0, ThresholdChannelToMask(&mask, &source, -1, 0.5f));
  SLWImage bytes;
  MakeImage(&bytes, 5, 2, LW_PF_BGR24);
  EXPECT_EQ(0, ThresholdChannelToMask(&mask, &bytes, 0, 0.5f));
  SLWImage bare;
  EXPECT_EQ(0, ThresholdChannelToMask(&mask, &bare, 0, 0.5f));
}

}  // namespace
}  // namespace lw
