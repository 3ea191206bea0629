/*
 * Checks that a converter holds no GL objects and no remembered conversion, both when newly
 * constructed and after the render context owning it is released. Neither test makes a GL device,
 * so they run without a context.
 */
#include "core/output/format_converter.h"

#include <gtest/gtest.h>

#include "core/output/dx_render_context.h"

namespace lw {
namespace {

// Compares field by field, so a field added to the converter needs its own line here.
void ExpectEmpty(const SLWFormatConverter& c) {
  EXPECT_EQ(c.bCreated, 0);
  EXPECT_EQ(c.device, nullptr);
  EXPECT_EQ(c.shader, 0u);
  EXPECT_EQ(c.table, 0u);
  EXPECT_EQ(c.hTexIn, 0);
  EXPECT_EQ(c.hCorrX, 0);
  EXPECT_EQ(c.quad.glName, 0u);
  EXPECT_EQ(c.quadDesc.qVertices, 0u);
  EXPECT_EQ(c.quadDesc.fvf, 0u);
  EXPECT_EQ(c.quadDesc.vertexSize, 0u);
  EXPECT_EQ(c.quadDesc.bufferSize, 0u);
  EXPECT_EQ(c.quadDesc.value1, 0u);
  EXPECT_EQ(c.quadDesc.value2, 0u);
  EXPECT_EQ(c.lastWidth, 0.0f);
  EXPECT_EQ(c.lastHeight, 0.0f);
  EXPECT_EQ(c.lastU, 0.0f);
  EXPECT_EQ(c.lastV, 0.0f);
  EXPECT_EQ(c.lastFormat, 47) << "no target format, so the first conversion writes the quad";
}

TEST(FormatConverter, NewConverterIsEmptyWithNoTargetFormat) {
  SLWFormatConverter c;
  ExpectEmpty(c);
}

// The converter is a member of the render context; releasing the context empties it again.
TEST(FormatConverter, TheRenderContextsConverterIsEmptiedByRelease) {
  SLWDxRenderContext context;
  EXPECT_EQ(context.bFormatConverter, 0);
  ExpectEmpty(context.formatConverter);
  // These values are set by hand while shader stays 0, so Release has no program to delete and
  // needs no GL.
  context.formatConverter.lastFormat = 0;
  context.formatConverter.lastWidth = 640.0f;
  context.formatConverter.quadDesc.Set(4, 4, 5, 2);
  context.formatConverter.hCorrX = 3;
  context.Release();
  ExpectEmpty(context.formatConverter);
}

}  // namespace
}  // namespace lw
