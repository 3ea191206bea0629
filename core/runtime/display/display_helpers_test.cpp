/*
 * Checks the display helpers with small hand-computed numbers, including negative sizes and calls
 * whose output overwrites their input.
 */
#include "core/runtime/display/display_helpers.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(VertexBufferDesc, KindsGiveFormatAndSize) {
  struct Case {
    int32_t kind;
    uint32_t fvf, size;
  } cases[] = {{1, 0x42, 16},  {2, 0x10102, 24}, {3, 0x10142, 28},
               {4, 0x104, 24}, {0, 0x2, 12},     {5, 0x2, 12}};
  for (const Case& c : cases) {
    SLWVertexBufferDesc d{};
    // Six vertices make the buffer size differ from the vertex size, for example 96 against 16 for
    // kind 1.
    EXPECT_EQ(d.Set(6, c.kind, 4, 2), 1);
    EXPECT_EQ(d.fvf, c.fvf) << c.kind;
    EXPECT_EQ(d.vertexSize, c.size) << c.kind;
    EXPECT_EQ(d.bufferSize, 6 * c.size) << c.kind;
    EXPECT_EQ(d.qVertices, 6u);
    EXPECT_EQ(d.value1, 4u);
    EXPECT_EQ(d.value2, 2u);
  }
}

TEST(Rects, OriginSizeClampsInvertedRectangles) {
  lwos::RECT out;
  RectToOriginSize({10, 20, 110, 70}, &out);
  EXPECT_TRUE(RectEquals(out, {10, 20, 100, 50}));
  // Right and bottom lie 40 before left and top, so both sizes are raised from -40 to 0 while the
  // origin stays.
  RectToOriginSize({50, 50, 10, 10}, &out);
  EXPECT_TRUE(RectEquals(out, {50, 50, 0, 0}));
  lwos::RECT same{0, 0, 4, 3};
  // Source and target are one record here, so the sizes must be computed from the values held
  // before the call.
  RectToOriginSize(same, &same);
  EXPECT_TRUE(RectEquals(same, {0, 0, 4, 3}));
  EXPECT_TRUE(RectDiffers({0, 0, 1, 1}, {0, 0, 1, 2}));
}

TEST(TextRect, NegativeValuesBecomeZero) {
  SLWTextRect r;
  r.Set(-5, 7, 100, -1);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 7);
  EXPECT_EQ(r.width, 100);
  EXPECT_EQ(r.height, 0);
}

TEST(ViewParam, LastValuesCountOnlyForKindZero) {
  SLWViewParam a{1, 2, {0.1f, 0.2f, 0.3f, 0.4f}};
  SLWViewParam b = a;
  b.fValues[3] = 9;
  EXPECT_EQ(ViewParamDiffers(a, b), 0);  // kind 1 ignores the last two values
  // The same difference in the last value now counts, because both kinds are 0.
  a.tKind = b.tKind = 0;
  EXPECT_EQ(ViewParamDiffers(a, b), 1);
  b = a;
  b.fValues[1] = 0;
  EXPECT_EQ(ViewParamDiffers(a, b), 1);
  b = a;
  b.iWord1 = 3;
  EXPECT_EQ(ViewParamDiffers(a, b), 1);
  SLWViewParam c{};
  ViewParamCopy(a, &c);
  EXPECT_EQ(ViewParamDiffers(a, c), 0);
}

TEST(Maths, CeilAndMatrices) {
  EXPECT_EQ(CeilToFloat(1.2), 2.0f);
  // Tells rounding up from rounding away from zero, which would give -2.
  EXPECT_EQ(CeilToFloat(-1.2), -1.0f);
  const double a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  const double b[9] = {0, 1, 0, 1, 0, 0, 0, 0, 2};  // swaps x and y, doubles z
  // A vector of ones makes each result the sum of a matrix row: 6, 15 and 25.
  double v[3] = {1, 1, 1}, out[3];
  Mat3MulVec(a, v, out);
  EXPECT_EQ(out[0], 6);
  EXPECT_EQ(out[1], 15);
  EXPECT_EQ(out[2], 25);
  double m[9];
  Mat3Mul(a, b, m);
  // Multiplying by b from the right swaps the first two columns of a and doubles the third, so row
  // 1 2 3 becomes 2 1 6.
  const double expected[9] = {2, 1, 6, 5, 4, 12, 8, 7, 20};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], expected[i]) << i;
  double inPlace[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  Mat3Mul(inPlace, b, inPlace);  // result may overwrite an operand
  for (int i = 0; i < 9; ++i) EXPECT_EQ(inPlace[i], expected[i]) << i;
}

}  // namespace
}  // namespace lw
