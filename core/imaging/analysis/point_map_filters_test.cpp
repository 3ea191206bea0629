/*
 * Checks the point map filters on rasters small enough to work the expected numbers out by hand:
 * bilinear sampling with and without a mask, masked smoothing, moving outliers to the mean of
 * their neighbours, and displacement and length fields. The map tests write pixels through
 * FloatAt, call a filter and read the same image back, because the filters that change a map do so
 * in place. Several outputs are preset to values such as 9, 5 or -1, so that the expected result
 * shows a write by the call and not a leftover.
 */
#include "core/imaging/analysis/point_map_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/imaging/analysis/analysis_test_support.h"

namespace lw {
namespace {

using analysis_test::FloatAt;
using analysis_test::MakeImage;

// A 2 x 2 one-channel float raster 1, 2 / 3, 4 and its row pointers.
struct Quad {
  float values[2][2] = {{1, 2}, {3, 4}};
  const uint8_t* rows[2] = {reinterpret_cast<const uint8_t*>(values[0]),
                            reinterpret_cast<const uint8_t*>(values[1])};
};

TEST(PointMapSamplers, BilinearAtTheLastColumnAndOutside) {
  Quad q;
  float out[1] = {9};
  // The centre weighs the four pixels equally: (1 + 2 + 3 + 4) / 4 = 2.5.
  ASSERT_EQ(1, SampleMapBilinear(q.rows, 2, 2, 1, 0.5f, 0.5f, out));
  EXPECT_FLOAT_EQ(2.5f, out[0]);
  ASSERT_EQ(1, SampleMapBilinear(q.rows, 2, 2, 1, 1.5f, 0.0f, out));  // column 1 twice
  EXPECT_FLOAT_EQ(2.0f, out[0]);
  // In the last column and last row both neighbours fold back onto the pixel itself, so all four
  // corners are 4 whatever the fractions.
  ASSERT_EQ(1, SampleMapBilinear(q.rows, 2, 2, 1, 1.5f, 1.5f, out));
  EXPECT_FLOAT_EQ(4.0f, out[0]);
  // Negative zero compares equal to zero, so it counts as inside.
  ASSERT_EQ(1, SampleMapBilinear(q.rows, 2, 2, 1, -0.0f, 0.0f, out));
  EXPECT_FLOAT_EQ(1.0f, out[0]);
  // The valid range is half open: x = 2 equals the width and is already outside. NaN has to be
  // refused as well, although no comparison with it is true.
  for (const float x : {2.0f, -0.01f, std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::infinity()}) {
    out[0] = 9;
    EXPECT_EQ(0, SampleMapBilinear(q.rows, 2, 2, 1, x, 0.5f, out));
    EXPECT_EQ(0.0f, out[0]);
  }
  // Byte samples come back scaled to 0..1: halfway between 0 and 255 gives 0.5, not 127.5.
  const uint8_t bytes[2][2] = {{0, 255}, {255, 255}};
  const uint8_t* byteRows[2] = {bytes[0], bytes[1]};
  ASSERT_EQ(1, SampleMapBilinearU8(byteRows, 2, 2, 1, 0.5f, 0.0f, out));
  EXPECT_FLOAT_EQ(0.5f, out[0]);
}

TEST(PointMapSamplers, MaskedByteSamplerForEveryMaskPattern) {
  Quad q;
  // Mask bits: 1 top-right, 2 bottom-left, 4 bottom-right (top-left inside).
  for (int pattern = 0; pattern < 8; ++pattern) {
    // The mask values sit close to the limit on purpose: 128 still counts as outside and 129 as
    // inside.
    uint8_t mask[2][2] = {{255, static_cast<uint8_t>(pattern & 1 ? 255 : 128)},
                          {static_cast<uint8_t>(pattern & 2 ? 255 : 0),
                           static_cast<uint8_t>(pattern & 4 ? 129 : 100)}};
    const uint8_t* maskRows[2] = {mask[0], mask[1]};
    // Expected corner values after filling. A top-right corner outside the mask takes the top-left
    // value, which is inside in all eight patterns.
    float p00 = 1, p10 = pattern & 1 ? 2 : 1, p01 = 3, p11 = 4;
    const bool f2 = pattern & 2, f3 = pattern & 4;
    // With one lower corner inside, the other lower corner copies it. Pattern 2 gives 1, 1 / 3, 3,
    // so the sample is 0.25 x 1 + 0.75 x 3 = 2.5.
    if (f2 && !f3) p11 = p01;
    if (!f2 && f3) p01 = p11;
    // With neither lower corner inside, the lower row repeats the upper one column by column.
    // Pattern 1 becomes 1, 2 / 1, 2, so the right column keeps its own value instead of falling
    // back to the top-left one.
    if (!f2 && !f3) {
      p01 = p00;
      p11 = p10;
    }
    // Unequal fractions give the four corners different weights, so swapped corners or axes would
    // show in the result.
    const float fx = 0.25f, fy = 0.75f;
    const float expected =
        (1 - fy) * ((1 - fx) * p00 + fx * p10) + fy * ((1 - fx) * p01 + fx * p11);
    float out[1];
    ASSERT_EQ(1, SampleMapBilinearMasked(q.rows, maskRows, 2, 2, 1, fx, fy, out));
    EXPECT_FLOAT_EQ(expected, out[0]) << pattern;
    if (pattern == 0) {
      EXPECT_FLOAT_EQ(1.0f, out[0]);  // only the top-left corner inside
    }
  }
  // The top-left corner decides alone: with it outside, the sample is refused even though the
  // other three are inside.
  uint8_t outside[2][2] = {{128, 255}, {255, 255}};
  const uint8_t* outsideRows[2] = {outside[0], outside[1]};
  float out[1] = {9};
  EXPECT_EQ(0, SampleMapBilinearMasked(q.rows, outsideRows, 2, 2, 1, 0.5f, 0.5f, out));
  EXPECT_EQ(0.0f, out[0]);
  // Null mask rows mean no mask, which gives the plain bilinear value again.
  ASSERT_EQ(1, SampleMapBilinearMasked(q.rows, nullptr, 2, 2, 1, 0.5f, 0.5f, out));
  EXPECT_FLOAT_EQ(2.5f, out[0]);
}

// Wraps plane 0 of an image in a header for the header-based samplers. The header refers to the
// image's own pixels, so the image must outlive it and later writes to the image show through. The
// checks are EXPECT because ASSERT cannot be used in a function that returns a value.
SLWIplHeader Header(SLWImage* image) {
  SLWIplHeader h{};
  EXPECT_EQ(1, IplHeaderFromImageDesc(&h, &image->desc));
  EXPECT_EQ(1, AttachBufferToIplHeader(SLWImage::GetPlane(image, 0), &h));
  return h;
}

TEST(PointMapSamplers, HeaderSamplers) {
  SLWImage image, mask;
  MakeImage(&image, 2, 2, LW_PF_FLOAT_RGB);
  MakeImage(&mask, 2, 2, LW_PF_FLOAT_GREY);
  // Pixel i holds i + 1 in channel 0 and 10 more per further channel, so the centre is 2.5 in
  // channel 0 and 22.5 in channel 2.
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k)
      FloatAt(&image, 0, i % 2, i / 2)[k] = static_cast<float>(i + 1 + 10 * k);
    FloatAt(&mask, 0, i % 2, i / 2)[0] = 1.0f;
  }
  const SLWIplHeader hi = Header(&image);
  float out[3];
  ASSERT_EQ(1, SampleIplBilinear(&hi, 0.5f, 0.5f, out));
  EXPECT_FLOAT_EQ(2.5f, out[0]);
  EXPECT_FLOAT_EQ(22.5f, out[2]);
  // x = 1.5 lies past the last column's centre and y = 1 is the last row, so only pixel (1, 1)
  // with value 4 contributes.
  ASSERT_EQ(1, SampleIplBilinear(&hi, 1.5f, 1.0f, out));
  EXPECT_FLOAT_EQ(4.0f, out[0]);
  EXPECT_EQ(0, SampleIplBilinear(&hi, 2.0f, 0.0f, out));  // kept from reading past the plane
  FloatAt(&mask, 0, 1, 0)[0] = 0.5f;                      // at the threshold: outside
  SLWIplHeader hm = Header(&mask);
  // Only the top-right mask value changed. That corner takes the top-left value, so halfway
  // between the two columns the result is 1 and not 1.5.
  ASSERT_EQ(1, SampleIplBilinearMasked(&hi, &hm, 0.5f, 0.0f, 0.5f, out));
  EXPECT_FLOAT_EQ(1.0f, out[0]);
  EXPECT_FLOAT_EQ(21.0f, out[2]);
  // Written after hm was built, and still seen by the sampler through the shared plane. The
  // top-left corner is now at the threshold, so the call gives 0.
  FloatAt(&mask, 0, 0, 0)[0] = 0.5f;
  out[0] = 9;
  EXPECT_EQ(0, SampleIplBilinearMasked(&hi, &hm, 0.2f, 0.2f, 0.5f, out));
  EXPECT_EQ(0.0f, out[0]);
}

TEST(SmoothPlaneMasked, ElevenByElevenMeanOfMaskedPixels) {
  SLWImage image;
  MakeImage(&image, 30, 3, LW_PF_FLOAT_RGB);
  // One float per pixel of the 30 x 3 image. The rows start empty, so rows 0 and 2 stay outside
  // the mask and add nothing to the means.
  std::vector<float> mask(90, 0.0f);
  std::vector<const uint8_t*> rows;
  for (int y = 0; y < 3; ++y) rows.push_back(reinterpret_cast<const uint8_t*>(&mask[30 * y]));
  for (int x = 0; x < 30; ++x) {
    FloatAt(&image, 0, x, 1)[0] = static_cast<float>(x);
    FloatAt(&image, 0, x, 1)[2] = 1.0f;
  }
  for (int x = 0; x < 12; ++x) mask[30 + x] = 1.0f;  // row 1, columns 0..11
  mask[30 + 25] = 1.0f;                              // an isolated pixel
  // The means have to come from the values before smoothing. Column 10 expects (5 + ... + 11) / 7
  // = 8, which would come out differently if columns already smoothed to its left were read back.
  ASSERT_EQ(1, SmoothPlaneMasked(&image, 0, rows.data(), 0.5f));
  // Column 0 sees columns 0..5 (mean 2.5), column 10 sees 5..11 (mean 8).
  EXPECT_FLOAT_EQ(2.5f, FloatAt(&image, 0, 0, 1, 0));
  EXPECT_FLOAT_EQ(8.0f, FloatAt(&image, 0, 10, 1, 0));
  EXPECT_FLOAT_EQ(1.0f, FloatAt(&image, 0, 10, 1, 2));
  // The window around column 25 reaches down to column 20, well clear of the masked run that ends
  // at column 11.
  EXPECT_EQ(25.0f, FloatAt(&image, 0, 25, 1, 0));  // only itself
  // Column 13 has masked pixels within reach (8..11), yet a pixel outside the mask is not
  // rewritten.
  EXPECT_EQ(13.0f, FloatAt(&image, 0, 13, 1, 0));  // outside the mask
  EXPECT_EQ(0, SmoothPlaneMasked(&image, 1, rows.data(), 0.5f));
  EXPECT_EQ(0, SmoothPlaneMasked(nullptr, 0, rows.data(), 0.5f));
}

TEST(SmoothGridOutliers, InteriorPointsMoveBordersStay) {
  SLWImage grid;
  MakeImage(&grid, 4, 3, LW_PF_FLOAT_RGBA);
  // A regular grid in which a point's x and y equal its column and row, so an undisturbed inner
  // point already lies at the mean of its eight neighbours.
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      float* p = FloatAt(&grid, 0, x, y);
      p[0] = static_cast<float>(x);
      p[1] = static_cast<float>(y);
      p[2] = p[3] = 1.0f;
    }
  }
  FloatAt(&grid, 0, 1, 1)[0] = 3.0f;  // far off in x
  FloatAt(&grid, 0, 2, 1)[1] = 1.2f;  // within the y threshold (0.5 x 3 / 4)
  // The displaced border point is kept, but it still counts as a neighbour: its 5 is part of the
  // mean for (1, 1).
  FloatAt(&grid, 0, 0, 0)[0] = 5.0f;  // border: never moved
  ASSERT_EQ(1, SmoothGridOutliers(&grid, 0.5f));
  // (1, 1): neighbours' mean x = (5 + 2 + 0 + 1 + 2 + 0 + 1 + 2) / 8 = 1.625.
  EXPECT_FLOAT_EQ(1.625f, FloatAt(&grid, 0, 1, 1, 0));
  // The neighbours' mean y is 1, so the point is off by 0.2, below the limit of 0.375.
  EXPECT_FLOAT_EQ(1.2f, FloatAt(&grid, 0, 2, 1, 1));
  EXPECT_EQ(5.0f, FloatAt(&grid, 0, 0, 0, 0));
  SLWImage rgb;
  MakeImage(&rgb, 4, 3, LW_PF_FLOAT_RGB);
  // A three-channel map is refused; the accepted grid above has four.
  EXPECT_EQ(0, SmoothGridOutliers(&rgb, 0.5f));
}

TEST(CollectForwardNeighbours, RightAndNextRow) {
  const float values[2][3] = {{0, 1, 1}, {1, 0, 1}};
  const uint8_t* rows[2] = {reinterpret_cast<const uint8_t*>(values[0]),
                            reinterpret_cast<const uint8_t*>(values[1])};
  SLWPixelRefArray out;
  // From (1, 0) the right neighbour comes first, then the next row from left to right. (1, 1) is 0
  // and is skipped, which leaves (2, 0), (0, 1) and (2, 1).
  ASSERT_EQ(1, CollectForwardNeighbours(1, 0, rows, 2, 1, 0.5f, &out));
  ASSERT_EQ(3, out.count);
  EXPECT_EQ(2, out.data[0].column);
  EXPECT_EQ(0, out.data[1].column);
  EXPECT_EQ(1, out.data[1].row);
  EXPECT_EQ(2, out.data[2].column);
  ASSERT_EQ(1, CollectForwardNeighbours(2, 0, rows, 2, 1, 0.5f, &out));
  EXPECT_EQ(1, out.count);  // column 2 of row 1 only (no column 3)
  // The last point of the last row has no forward neighbour. The array is reused between calls, so
  // a count of 0 also shows that earlier entries are dropped.
  EXPECT_EQ(0, CollectForwardNeighbours(2, 1, rows, 2, 1, 0.5f, &out));  // nothing beyond
  EXPECT_EQ(0, out.count);
}

TEST(ComputeDisplacementField, DirectionsLengthsAndInvalidPoints) {
  SLWImage map;
  MakeImage(&map, 3, 1, LW_PF_FLOAT_RGB, 2);
  // Third values are validity: point 0 moves by (3, 4), point 1 does not move, and point 2 is
  // invalid in plane 0 only.
  const float p0[3][3] = {{3, 4, 1}, {1, 1, 1}, {1, 1, 0}};
  const float p1[3][3] = {{0, 0, 1}, {1, 1, 1}, {0, 0, 1}};
  for (int x = 0; x < 3; ++x) {
    for (int k = 0; k < 3; ++k) {
      FloatAt(&map, 0, x, 0)[k] = p0[x][k];
      FloatAt(&map, 1, x, 0)[k] = p1[x][k];
    }
  }
  ASSERT_EQ(1, ComputeDisplacementField(&map, 1));
  // Plane 0 minus plane 1 is (3, 4), stored as the unit direction (0.6, 0.8) and the length 5 in
  // place of x, y and validity.
  EXPECT_FLOAT_EQ(0.6f, FloatAt(&map, 0, 0, 0, 0));
  EXPECT_FLOAT_EQ(0.8f, FloatAt(&map, 0, 0, 0, 1));
  EXPECT_FLOAT_EQ(5.0f, FloatAt(&map, 0, 0, 0, 2));
  EXPECT_EQ(0.0f, FloatAt(&map, 0, 1, 0, 0));
  // A valid point that does not move gets a tiny length instead of 0, because a length of 0 marks
  // a point without a displacement, as at point 2.
  EXPECT_FLOAT_EQ(1e-7f, FloatAt(&map, 0, 1, 0, 2));
  EXPECT_EQ(0.0f, FloatAt(&map, 0, 2, 0, 2));
  EXPECT_EQ(1.0f, FloatAt(&map, 1, 0, 0, 2));  // plane i unchanged
  EXPECT_EQ(0, ComputeDisplacementField(&map, 2));
}

// A steady displacement with a checkerboard of noise on it: the line width's window takes the
// noise out and keeps the steady part; cells without a displacement stay without one.
TEST(SmoothDisplacementField, TheWindowTakesOutNoiseAndKeepsCellsWithoutDisplacement) {
  constexpr int kW = 20, kH = 12;
  SLWImage field;
  MakeImage(&field, kW, kH, LW_PF_FLOAT_RGB, 1);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      float* p = FloatAt(&field, 0, x, y);
      if (x == 7) {
        p[0] = p[1] = p[2] = 0.0f;  // no displacement here
        continue;
      }
      // The x part alternates between 0.4 and 0.2 around 0.3. The cell is then stored as unit
      // direction and length, the layout ComputeDisplacementField writes.
      const float vx = 0.3f + ((x + y) % 2 == 0 ? 0.1f : -0.1f), vy = -0.4f;
      const float d = std::sqrt(vx * vx + vy * vy);
      p[0] = vx / d;
      p[1] = vy / d;
      p[2] = d;
    }
  }
  ASSERT_EQ(SmoothDisplacementField(&field, 0, 5), 1);
  float worst = 0.0f;
  // Two cells at the border, half of the width 5, are left out of the comparison.
  for (int y = 2; y < kH - 2; ++y) {
    for (int x = 2; x < kW - 2; ++x) {
      const float* p = FloatAt(&field, 0, x, y);
      if (x == 7) {
        EXPECT_EQ(p[2], 0.0f) << x << "," << y;
        continue;
      }
      // Direction times length gives the vector back, which is compared with the steady (0.3,
      // -0.4). A plain mean of 5 x 5 cells would leave 0.1 / 25 = 0.004 of the noise, and one that
      // skips the empty column at most 2 x 0.1 / 20 = 0.01, both under the limit of 0.02.
      worst = std::max({worst, std::fabs(p[0] * p[2] - 0.3f), std::fabs(p[1] * p[2] + 0.4f)});
    }
  }
  EXPECT_LT(worst, 0.02f) << "the noise was 0.1";
  // A steady field stays as it is.
  SLWImage steady;
  MakeImage(&steady, 4, 4, LW_PF_FLOAT_RGB, 1);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      float* p = FloatAt(&steady, 0, x, y);
      p[0] = 0.6f;
      p[1] = 0.8f;
      p[2] = 2.0f;
    }
  }
  ASSERT_EQ(SmoothDisplacementField(&steady, 0, 3), 1);
  // Corners are checked because a window cut off by the border has to be averaged over the cells
  // it really covers; otherwise the values would shrink here.
  EXPECT_NEAR(FloatAt(&steady, 0, 0, 0, 0), 0.6f, 1e-6f);
  EXPECT_NEAR(FloatAt(&steady, 0, 3, 3, 2), 2.0f, 1e-6f);
  EXPECT_EQ(SmoothDisplacementField(&steady, 0, 0), 0) << "no line width";
  EXPECT_EQ(SmoothDisplacementField(&steady, 1, 3), 0) << "no such plane";
  SLWImage grey;
  MakeImage(&grey, 4, 4, LW_PF_FLOAT_GREY, 1);
  EXPECT_EQ(SmoothDisplacementField(&grey, 0, 3), 0) << "not a three-float map";
}

TEST(RegionHasUnsetPixel, BytesFloatsAndClipping) {
  SLWImage grey, floats;
  MakeImage(&grey, 4, 3, LW_PF_GREY8);
  MakeImage(&floats, 4, 3, LW_PF_FLOAT_GREY);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      analysis_test::ByteAt(&grey, 0, x, y) = 255;
      FloatAt(&floats, 0, x, y)[0] = 1.0f;
    }
  }
  // A single unset pixel at column 3, row 2. A byte of 254 is already unset, as is a float of
  // 1e-7.
  analysis_test::ByteAt(&grey, 0, 3, 2) = 254;
  FloatAt(&floats, 0, 3, 2)[0] = 1e-7f;
  for (SLWImage* image : {&grey, &floats}) {
    const SLWImageBuffer* plane = SLWImage::GetPlane(image, 0);
    // The four numbers are first row, row count, first column and column count. Three columns from
    // 0 stop just short of the unset pixel.
    EXPECT_EQ(0, RegionHasUnsetPixel(plane, &image->desc, 0, 3, 0, 3));
    // A region reaching past the image is clipped to it, so this covers the whole image.
    EXPECT_EQ(1, RegionHasUnsetPixel(plane, &image->desc, -5, 100, -5, 100));
    // Row 2, column 3 alone: exactly the unset pixel. With a row count of 0, as in the next call,
    // the region is empty and nothing is found.
    EXPECT_EQ(1, RegionHasUnsetPixel(plane, &image->desc, 2, 1, 3, 1));
    EXPECT_EQ(0, RegionHasUnsetPixel(plane, &image->desc, 2, 0, 3, 1));
  }
  SLWImage rgb;
  MakeImage(&rgb, 4, 3, LW_PF_FLOAT_RGB);
  EXPECT_EQ(0, RegionHasUnsetPixel(SLWImage::GetPlane(&rgb, 0), &rgb.desc, 0, 3, 0, 4));
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {

// A value plane with planes 1..5: values, mask, measure, status, spare.
struct Lengths {
  SLWImage image;
  // Six planes, plane 0 included; RefusalsAndNothingToDo shows that five are refused. Values and
  // mask are inputs and handed out as references, while measure and status are results and only
  // read.
  Lengths(int w, int h) { MakeImage(&image, w, h, LW_PF_FLOAT_GREY, 6); }
  float& Value(int x, int y) { return FloatAt(&image, 1, x, y)[0]; }
  float& Mask(int x, int y) { return FloatAt(&image, 2, x, y)[0]; }
  float Measure(int x, int y) { return FloatAt(&image, 3, x, y, 0); }
  float Status(int x, int y) { return FloatAt(&image, 4, x, y, 0); }
};

TEST(RegulariseLengths, EqualValuesKeepEverything) {
  Lengths l(6, 5);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      l.Value(x, y) = 2.0f;
      // The last column stays outside the mask, to show how such points are reported.
      l.Mask(x, y) = x < 5 ? 1.0f : 0.0f;
    }
  }
  float threshold = -1;
  ASSERT_EQ(1, RegulariseLengths(&threshold, &l.image, 1, 2.0f));
  EXPECT_FLOAT_EQ(2.0f, threshold);  // s = 0: Y is the mean
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(0.0f, l.Measure(x, y));
      // Status 1 marks a kept point and 0.25 one outside the mask; the next test shows 0 for a
      // replaced one.
      EXPECT_EQ(x < 5 ? 1.0f : 0.25f, l.Status(x, y));
      EXPECT_EQ(2.0f, l.Value(x, y));
    }
  }
}

TEST(RegulariseLengths, AnOutlierIsReplacedByItsNeighbours) {
  Lengths l(7, 7);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 7; ++x) {
      // Values cycle through 1.00, 1.01 and 1.02, so the spread is small but not zero. The 9 at
      // (3, 3) lifts the overall mean to about 1.17.
      l.Value(x, y) = 1.0f + 0.01f * static_cast<float>((x + 2 * y) % 3);
      l.Mask(x, y) = 1.0f;
    }
  }
  l.Value(3, 3) = 9.0f;
  float threshold = 0;
  ASSERT_EQ(1, RegulariseLengths(&threshold, &l.image, 1, 1.0f));
  EXPECT_GT(threshold, 1.0f);
  EXPECT_EQ(0.0f, l.Status(3, 3));
  // The eight neighbours average about 1.011, well within the tolerance, and the 9 itself must not
  // enter that mean.
  EXPECT_NEAR(1.01f, l.Value(3, 3), 0.02f);
  EXPECT_EQ(1.0f, l.Status(0, 0));
  EXPECT_EQ(1.0f, l.Value(0, 0));
}

TEST(RegulariseLengths, RefusalsAndNothingToDo) {
  Lengths l(4, 4);
  float threshold = 5;
  // Nothing to do counts as success, and the threshold is still written: the preset 5 becomes 0.
  EXPECT_EQ(1, RegulariseLengths(&threshold, &l.image, 2, 1.0f));  // empty mask
  EXPECT_EQ(0.0f, threshold);
  EXPECT_EQ(0, RegulariseLengths(&threshold, &l.image, 0, 1.0f));
  SLWImage five;
  MakeImage(&five, 4, 4, LW_PF_FLOAT_GREY, 5);
  EXPECT_EQ(0, RegulariseLengths(&threshold, &five, 1, 1.0f));
  SLWImage narrow;
  MakeImage(&narrow, 1, 4, LW_PF_FLOAT_GREY, 6);
  EXPECT_EQ(0, RegulariseLengths(&threshold, &narrow, 1, 1.0f));
  SLWImage rgb;
  MakeImage(&rgb, 4, 4, LW_PF_FLOAT_RGB, 6);
  EXPECT_EQ(0, RegulariseLengths(&threshold, &rgb, 1, 1.0f));
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {

TEST(ClampMapOutliers, InnerPointsFarFromTheirNeighboursMoveToTheirMean) {
  SLWImage map;
  MakeImage(&map, 4, 3, LW_PF_FLOAT_RGB);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      float* p = FloatAt(&map, 0, x, y);
      p[0] = 0.1f * x;
      p[1] = 0.1f * y;
      p[2] = 1.0f;
    }
  }
  // The neighbours' mean is 1.7 / 8 = 0.2125, so x is off by about 0.29 against a tolerance of
  // 0.05.
  FloatAt(&map, 0, 1, 1)[0] = 0.5f;   // x far off: replaced
  FloatAt(&map, 0, 2, 1)[1] = 0.13f;  // y off by 0.03, within the tolerance 0.05 x 3 / 4
  FloatAt(&map, 0, 0, 0)[0] = 0.9f;   // on the border: kept
  FloatAt(&map, 0, 3, 0)[2] = 0.9f;   // not exactly 1: no neighbour of anyone
  int64_t moved = -1;
  ASSERT_EQ(1, ClampMapOutliers(&map, 0.05f, &moved));
  EXPECT_EQ(moved, 1);
  // Neighbours of (1, 1): x 0.9 (moved border point), 0.1, 0.2, 0, 0.2, 0, 0.1, 0.2.
  EXPECT_NEAR(FloatAt(&map, 0, 1, 1)[0],
              (0.9f + 0.1f + 0.2f + 0.0f + 0.2f + 0.0f + 0.1f + 0.2f) / 8, 1e-6f);
  // x and y are judged separately: only x was out of tolerance, so y keeps its exact value.
  EXPECT_EQ(FloatAt(&map, 0, 1, 1)[1], 0.1f);
  EXPECT_EQ(FloatAt(&map, 0, 2, 1)[1], 0.13f);
  EXPECT_EQ(FloatAt(&map, 0, 0, 0)[0], 0.9f);
  SLWImage empty;
  EXPECT_EQ(0, ClampMapOutliers(&empty, 0.05f));
  EXPECT_EQ(0, ClampMapOutliers(nullptr, 0.05f));
}

}  // namespace
}  // namespace lw
