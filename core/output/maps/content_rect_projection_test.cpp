#include "core/output/maps/content_rect_projection.h"

#include <gtest/gtest.h>

#include "core/output/render/dx_render_context.h"

namespace lw {
namespace {

TEST(ContentRectProjection, SnapsToPixelsAndSquaresExtents) {
  SLWDxRenderContext context;
  float* words = context.param.viewParams.fWords;
  words[12] = -0.5f, words[15] = 0.5f, words[17] = 0.0f, words[18] = 2.0f;  // L, T, near, far
  const float requested[4] = {0.25f, 0.5f, 0.5f, 0.625f};
  float rect[4], m[16];
  ASSERT_EQ(ContentRectProjection(&context, requested, m, rect, 8, 8), 1);
  EXPECT_FLOAT_EQ(rect[0], 0.25f);
  EXPECT_FLOAT_EQ(rect[1], 0.5f);
  EXPECT_FLOAT_EQ(rect[2], 0.5f);
  EXPECT_FLOAT_EQ(rect[3], 0.75f);  // the height lengthened to the width extent 0.25
  // Ortho of l -0.25, r 0, b -0.25, t 0, depth 0..2.
  EXPECT_FLOAT_EQ(m[0], 8.0f);
  EXPECT_FLOAT_EQ(m[5], 8.0f);
  EXPECT_FLOAT_EQ(m[10], 0.5f);
  EXPECT_FLOAT_EQ(m[12], 1.0f);
  EXPECT_FLOAT_EQ(m[13], 1.0f);

  const float ragged[4] = {0.1f, 0.1f, 0.3f, 0.9f};  // 0.125..0.375 x 0.0..1.0 on 8 x 10
  ASSERT_EQ(ContentRectProjection(&context, ragged, nullptr, rect, 8, 10), 1);
  EXPECT_FLOAT_EQ(rect[0], 0.0f);
  EXPECT_FLOAT_EQ(rect[1], 0.1f);
  EXPECT_FLOAT_EQ(rect[3], 0.9f);
  EXPECT_FLOAT_EQ(rect[2], 0.8f);  // the width lengthened to the height extent
}

TEST(ContentRectProjection, RefusalsAndDegenerateRectangles) {
  SLWDxRenderContext context;
  for (int i = 0; i < 16; ++i) context.projection[i] = static_cast<float>(i + 1);
  float rect[4] = {9, 9, 9, 9}, m[16] = {};
  EXPECT_EQ(ContentRectProjection(&context, nullptr, m, nullptr, 8, 8), 0);
  EXPECT_EQ(ContentRectProjection(&context, nullptr, m, rect, 0, 8), 0);
  EXPECT_EQ(ContentRectProjection(&context, nullptr, m, rect, 8, -1), 0);
  EXPECT_EQ(rect[0], 9.0f);
  EXPECT_EQ(m[0], 0.0f);

  const float flat[4] = {0.5f, 0.2f, 0.5f, 0.8f};
  EXPECT_EQ(ContentRectProjection(&context, flat, m, rect, 8, 8), 0);
  EXPECT_EQ(rect[0], 0.0f);
  EXPECT_EQ(rect[1], 0.0f);
  EXPECT_EQ(rect[2], 1.0f);
  EXPECT_EQ(rect[3], 1.0f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], context.projection[i]);

  ASSERT_EQ(ContentRectProjection(&context, nullptr, nullptr, rect, 4, 4), 1);
  EXPECT_EQ(rect[2], 1.0f);
}

// Zeroed view words span no box: the rectangle is placed in the centred box the render context
// projects with then, where a calibration's centred grids lie.
TEST(ContentRectProjection, ViewWordsWithoutABoxTakeTheCentredUnitBox) {
  SLWDxRenderContext context;
  const float quarter[4] = {0.25f, 0.25f, 0.75f, 0.75f};
  float rect[4], m[16];
  ASSERT_EQ(ContentRectProjection(&context, quarter, m, rect, 8, 8), 1);
  // Ortho of l -0.25, r 0.25, b -0.25, t 0.25, depth 0..1.
  EXPECT_FLOAT_EQ(m[0], 4.0f);
  EXPECT_FLOAT_EQ(m[5], 4.0f);
  EXPECT_FLOAT_EQ(m[10], 1.0f);
  EXPECT_FLOAT_EQ(m[12], 0.0f);
  EXPECT_FLOAT_EQ(m[13], 0.0f);
  ASSERT_EQ(ContentRectProjection(nullptr, nullptr, m, rect, 8, 8), 1);
  EXPECT_FLOAT_EQ(m[0], 2.0f);
  EXPECT_FLOAT_EQ(m[12], 0.0f);
  EXPECT_FLOAT_EQ(m[13], 0.0f);
}

}  // namespace
}  // namespace lw
