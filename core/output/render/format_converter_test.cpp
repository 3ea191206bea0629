/*
 * Covers the format converter as a bare record and as part of a render context. ExpectEmpty fixes
 * what an empty converter looks like, and is used for a new one as well as for one emptied by
 * Release. The last test sends a small 24-bit image through upload, packed texture and shader
 * pass, then reads the target back and compares it with the input byte by byte.
 */
#include "core/output/render/format_converter.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/imaging/images/pixel_formats.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_context_test_support.h"
#include "core/output/render/render_texture_upload.h"

namespace lw {
namespace {

// Uses EXPECT throughout, so one run lists every field that was left over.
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
  // Written by hand without a device: these fields are plain numbers, so Release has no GL object
  // of the converter to delete. It has to clear them even though the context never created its
  // converter.
  context.formatConverter.lastFormat = 0;
  context.formatConverter.lastWidth = 640.0f;
  context.formatConverter.quadDesc.Set(4, 4, 5, 2);
  context.formatConverter.hCorrX = 3;
  context.Release();
  ExpectEmpty(context.formatConverter);
}

// A 24-bit image uploaded into a content texture with a packed companion (kind 5) arrives as its
// colours: its bytes go into the 32-bit companion and the converter's pass unpacks them.
TEST(FormatConverter, ATwentyFourBitImageInAPackedCompanionArrivesAsItsColours) {
  SLWDxRenderContext context;
  // Has to be set before the context is created, because the converter is made along with the
  // device.
  context.param.bUseTexFmtConvertShader = 1;
  // A fatal failure inside the helper returns from the helper alone; the wrapper stops this test
  // as well.
  ASSERT_NO_FATAL_FAILURE(testing_support::CreateOffscreenContext(&context, 16, 16));
  ASSERT_EQ(context.bFormatConverter, 1);
  constexpr int32_t kW = 7, kH = 3;  // 21 bytes a row: six words, the last one padded
  SLWImageDesc imageDesc;
  ASSERT_EQ(SLWImageDesc::Set(&imageDesc, nullptr, kW, kH, LW_PF_BGR24, 1, 0, 0, 0), 1);
  std::vector<uint8_t> bgr(static_cast<size_t>(imageDesc.BytPerLn) * kH);
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      uint8_t* p = bgr.data() + y * imageDesc.BytPerLn + x * 3;
      // The largest values are 190, 200 and 162, so nothing wraps in a byte. Blue grows by column,
      // green falls by row and red depends on both, so a shifted pixel or swapped channel shows
      // up.
      p[0] = static_cast<uint8_t>(10 + x * 30);  // blue
      p[1] = static_cast<uint8_t>(200 - y * 50);
      p[2] = static_cast<uint8_t>(x * 7 + y * 60);
    }
  }
  SLWTextureDesc desc;
  desc.Reset();
  ASSERT_EQ(SLWTextureDesc::Describe(5, &desc, LW_PF_BGR24, 4, 0, nullptr, LW_PF_BGR24), 1);
  SLWRenderJob job;
  ASSERT_EQ(CreateJobContentTexture(&context, &desc, kW, kH, 0, &job), 1);
  ASSERT_EQ(job.Texture(0)->tConvert, 5);
  ASSERT_EQ(UploadImageToJob(nullptr, &context, &job, &imageDesc, bgr.data(), 0, 0, nullptr, 0, 0),
            1);
  // The format was 47 before the upload, and UpdateQuad alone writes it in the converter, so this
  // proves that the shader pass ran and that the bytes took no other route.
  EXPECT_EQ(context.formatConverter.lastFormat, LW_PF_BGR24) << "through the converter's pass";
  // Convert passes the target's content width as u, in pixels, hence 7 and not 1.
  EXPECT_EQ(context.formatConverter.lastU, static_cast<float>(kW));
  const ptrdiff_t pitch = job.Texture(0)->texture->pitch();
  std::vector<uint8_t> rows(static_cast<size_t>(pitch) * kH);
  ASSERT_TRUE(job.Texture(0)->texture->ReadRows(rows.data(), pitch));
  // The driver may store three or four bytes a pixel: a pitch of 28 gives 4, while 21, or 24 with
  // padding, gives 3.
  const int32_t bytes = static_cast<int32_t>(pitch / kW);
  ASSERT_GE(bytes, 3);
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      // Target and image have different pitches and pixel sizes, so each is indexed by its own. A
      // fourth byte, if there is one, is not compared.
      const uint8_t* got = rows.data() + y * pitch + x * bytes;
      const uint8_t* want = bgr.data() + y * imageDesc.BytPerLn + x * 3;
      EXPECT_EQ(got[0], want[0]) << x << "," << y;
      EXPECT_EQ(got[1], want[1]) << x << "," << y;
      EXPECT_EQ(got[2], want[2]) << x << "," << y;
    }
  }
  // A target of another format is not the converter's.
  SLWRenderJob other;
  SLWTextureDesc rgba;
  rgba.Reset();
  ASSERT_EQ(SLWTextureDesc::Describe(0, &rgba, LW_PF_BGRA32, 4, 0, nullptr, LW_PF_BGRA32), 1);
  ASSERT_EQ(CreateJobContentTexture(&context, &rgba, kW, kH, 0, &other), 1);
  // The converter is still created here, so the 0 comes from the target's format and is returned
  // before anything is drawn.
  EXPECT_EQ(SLWFormatConverter::Convert(&context.formatConverter, other.Texture(0), job.Texture(1)),
            0);
  // The jobs go first, while the device their textures were made on still exists.
  SLWRenderJob::Clear(&job);
  SLWRenderJob::Clear(&other);
  context.Release();
}

}  // namespace
}  // namespace lw
