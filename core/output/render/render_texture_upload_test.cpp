/*
 * Runs the creation, upload, read-back and procedural filling of render textures on an offscreen
 * context and compares the resulting texels, not just the return codes. SetUp makes the context,
 * and each test builds a description with Desc and hands it to the functions under test. The
 * texture rt and the job belong to the fixture and live for one test. A step that needs a fresh
 * texture clears rt first, since a fitting one would be kept. A texture that a test declares and
 * fills itself is cleared by that test.
 */
#include "core/output/render/render_texture_upload.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/output/render/dx_render_context.h"
#include "core/output/render/generated_textures.h"
#include "core/output/render/render_context_test_support.h"

namespace lw {
namespace {

class RenderTextureUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure inside a helper only leaves the helper. The macro makes it leave SetUp too,
    // so no test body runs on a half-made context.
    ASSERT_NO_FATAL_FAILURE(testing_support::CreateOffscreenContext(&context));
  }
  void TearDown() override {
    // The texture and the job go before the context, because what they hold was made on it.
    rt.Clear();
    SLWRenderJob::Clear(&job);
    context.Release();
  }
  // A failing Describe is reported without ending the test, as the fatal macros cannot be used in
  // a function that returns a value.
  static SLWTextureDesc Desc(int32_t tImage, int32_t kind = 0) {
    SLWTextureDesc desc;
    desc.Reset();
    EXPECT_EQ(SLWTextureDesc::Describe(kind, &desc, tImage, 4, 0, nullptr, tImage), 1);
    return desc;
  }
  // Level 0 of rt as floats (four a texel).
  std::vector<float> Floats() {
    // The size assumes 16 bytes a texel and rows without padding, while the read uses the
    // texture's own pitch. The helper therefore suits four-float textures only.
    std::vector<float> f(static_cast<size_t>(rt.texture->width()) * rt.texture->height() * 4);
    EXPECT_TRUE(rt.texture->ReadRows(f.data(), rt.texture->pitch()));
    return f;
  }
  SLWDxRenderContext context;
  SLWRenderTexture rt;
  SLWRenderJob job;
};

TEST_F(RenderTextureUploadTest, SizesScalesReuseAndRefusals) {
  const SLWTextureDesc desc = Desc(1);
  ASSERT_EQ(CreateRenderTexture(&context, &desc, 1920, 1080, 0, &rt), 1);
  EXPECT_EQ(rt.texture->width(), 1920);
  EXPECT_EQ(rt.scaleU, 1.0f);
  EXPECT_EQ(rt.scaleV, 1.0f);
  // Half a texel is 1 / (2 * 1920) = 1 / 3840 of the width.
  EXPECT_FLOAT_EQ(rt.halfTexelU, 1.0f / 3840.0f);
  // Kept when asked again: only the sub-rectangles are reset.
  SLWDeviceTexture* first = rt.texture;
  // Two marks that the second call has to wipe while it keeps the texture pointer.
  rt.subRect[0] = 0.5f;
  rt.userWord1 = 7;
  ASSERT_EQ(CreateRenderTexture(&context, &desc, 1920, 1080, 0, &rt), 1);
  EXPECT_EQ(rt.texture, first);
  EXPECT_EQ(rt.subRect[0], 0.0f);
  EXPECT_EQ(rt.userWord1, 0);
  // Without non-power-of-two textures: 2048 x 2048.
  context.bNonPow2Textures = 0;
  rt.Clear();
  ASSERT_EQ(CreateRenderTexture(&context, &desc, 1920, 1080, 1, &rt), 1);
  EXPECT_EQ(rt.texture->width(), 2048);
  EXPECT_EQ(rt.texture->height(), 2048);
  // 1920 / 2048 = 0.9375 and 1080 / 2048 = 0.52734: the scales tell which part of the enlarged
  // texture the content fills, and contentWidth stays at 1920.
  EXPECT_FLOAT_EQ(rt.scaleU, 0.9375f);
  EXPECT_NEAR(rt.scaleV, 0.52734f, 1e-5);
  EXPECT_EQ(rt.contentWidth, 1920.0f);
  context.bNonPow2Textures = 1;

  SLWTextureDesc invalid = desc;
  invalid.bValid = 0;
  SLWRenderTexture other;
  // Four refusals: an invalid description, a zero width, a null output and a context that was
  // never set up. None may leave a texture in the output.
  EXPECT_EQ(CreateRenderTexture(&context, &invalid, 4, 4, 0, &other), 0);
  EXPECT_EQ(CreateRenderTexture(&context, &desc, 0, 4, 0, &other), 0);
  EXPECT_EQ(CreateRenderTexture(&context, &desc, 4, 4, 0, nullptr), 0);
  SLWDxRenderContext none;
  EXPECT_EQ(CreateRenderTexture(&none, &desc, 4, 4, 0, &other), 0);
  EXPECT_EQ(other.texture, nullptr);
}

TEST_F(RenderTextureUploadTest, UploadsConvertFitAndReadBackExactly) {
  // 24-bit pixels into a 32-bit texture, with a padded source pitch.
  constexpr int32_t w = 5, h = 3, pitch = 16;
  // A row holds 5 * 3 = 15 bytes, so one 0xEE byte pads it to 16. Taking the rows as packed would
  // shift each row after the first.
  std::vector<uint8_t> bgr(pitch * h, 0xEE);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = bgr.data() + y * pitch + x * 3;
      p[0] = static_cast<uint8_t>(10 * x);
      p[1] = static_cast<uint8_t>(20 * y);
      p[2] = static_cast<uint8_t>(x + y);
    }
  }
  SLWImageDesc image;
  ASSERT_EQ(SLWImageDesc::Set(&image, nullptr, w, h, 0, 1, 0, 0, 0), 1);
  image.BytPerLn = pitch;
  const SLWTextureDesc desc = Desc(1);
  ASSERT_EQ(UploadImageToRenderTexture(&rt, &image, bgr.data(), &context, &desc, 2.0f, 1, nullptr,
                                       0.0f, 1),
            1);
  // The picture's aspect of 5 / 3 in an area of aspect 2 fills 0.8333 of the width. The remaining
  // 0.1667 is split, so the left edge is at 0.0833.
  EXPECT_FLOAT_EQ(rt.subRect[0], (1.0f - (5.0f / 3.0f) / 2.0f) / 2.0f) << "pillar-boxed";
  SLWImage back;
  ASSERT_EQ(ReadRenderTexture(&back, &context, &rt), 1);
  EXPECT_EQ(back.desc.Width, w);
  // The read-back has the texture's 32-bit format, which is why the step to column 4 below is 4 *
  // 4 bytes.
  EXPECT_EQ(back.desc.tImage, 1);
  const uint8_t* px = SLWImage::GetFirstPlane(&back)->data + back.desc.BytPerLn * 2 + 4 * 4;
  // Texel (4, 2): blue 10 * 4, green 20 * 2, red 4 + 2. Alpha is 255 because the source has none.
  EXPECT_EQ(px[0], 40);
  EXPECT_EQ(px[1], 40);
  EXPECT_EQ(px[2], 6);
  EXPECT_EQ(px[3], 255);
  // Without a description the texture must already fit the image.
  SLWImageDesc bigger = image;
  bigger.Width = 6;
  EXPECT_EQ(
      UploadImageToRenderTexture(&rt, &bigger, bgr.data(), &context, nullptr, 0, 0, nullptr, 0, 0),
      0);
  EXPECT_EQ(UploadImageToRenderTexture(&rt, &image, nullptr, &context, &desc, 0, 0, nullptr, 0, 0),
            0);
  // A read-back whose rows are shorter than the format's pixels fails.
  rt.tImage = 7;
  EXPECT_EQ(ReadRenderTexture(&back, &context, &rt), -1);
  rt.tImage = 1;
  // A render target reads back through a copy in system memory.
  SLWRenderTexture target;
  const SLWTextureDesc rtDesc = Desc(1, 1);
  ASSERT_EQ(CreateRenderTexture(&context, &rtDesc, w, h, 1, &target), 1);
  // No image description goes along here: the source format 0 and the pitch are passed directly.
  ASSERT_EQ(LoadSurfaceFromImage(nullptr, &target, &context, bgr.data(), 0, pitch), 1);
  SLWImage targetBack;
  ASSERT_EQ(ReadRenderTexture(&targetBack, &context, &target), 1);
  const uint8_t* tp =
      SLWImage::GetFirstPlane(&targetBack)->data + targetBack.desc.BytPerLn * 2 + 4 * 4;
  EXPECT_EQ((std::vector<int>{tp[0], tp[1], tp[2], tp[3]}), (std::vector<int>{40, 40, 6, 255}));
  target.Clear();
  // A source format that can be neither converted nor loaded as it is.
  EXPECT_EQ(LoadSurfaceFromImage(nullptr, &rt, &context, bgr.data(), 46, pitch), 0);
  const float red[4] = {1, 0, 0, 1};
  // Alpha is in the top byte, then red, green and blue.
  EXPECT_EQ(ColorKeyWord(red), 0xFFFF0000u);
  EXPECT_EQ(ColorKeyWord(nullptr), 0u);
}

TEST_F(RenderTextureUploadTest, AJobTargetWrapsTheCallersMemoryOnce) {
  std::vector<uint32_t> memory(8 * 4, 0x11223344u);
  // Starts out non-null so that the refusal can be seen to reset it.
  SLWRenderTexture* out = &rt;
  EXPECT_EQ(AddJobTarget(&context, &job, &out, memory.data(), 1, 8, 4), 0) << "no textures yet";
  EXPECT_EQ(out, nullptr);
  job.AddTexture();
  ASSERT_EQ(AddJobTarget(&context, &job, &out, memory.data(), 1, 8, 4), 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(job.TextureCount(), 2);
  EXPECT_EQ(out->desc.pool, kPoolSystemMemory);
  EXPECT_EQ(out->contentWidth, 8.0f);
  SLWRenderTexture* again = nullptr;
  // The same memory, format and size again: the texture already in the job is returned and the
  // count stays at 2.
  ASSERT_EQ(AddJobTarget(&context, &job, &again, memory.data(), 1, 8, 4), 1);
  EXPECT_EQ(again, out);
  EXPECT_EQ(job.TextureCount(), 2);
  // Writing the texture writes the caller's memory.
  const std::vector<uint32_t> rows(8 * 4, 0xFF0000FFu);
  ASSERT_TRUE(out->texture->WriteRows(rows.data(), 32));
  EXPECT_EQ(memory, rows);
  EXPECT_EQ(AddJobTarget(&context, &job, &again, memory.data(), 46, 8, 4), 0) << "no device format";
  EXPECT_EQ(AddJobTarget(&context, &job, &again, nullptr, 1, 8, 4), 0);
}

TEST_F(RenderTextureUploadTest, GeneratedFloatTextures) {
  const SLWTextureDesc desc = Desc(7);
  // Up to row 3 the value is (i + 1) / 4. The fall would start at row 9, which is the last, so the
  // ramp stays at 1.
  ASSERT_EQ(FillRowRampTexture(&context, &rt, &desc, 2, 10, 3, 9), 1);
  std::vector<float> f = Floats();
  const float rows[10] = {0.25f, 0.5f, 0.75f, 1, 1, 1, 1, 1, 1, 1};
  for (int i = 0; i < 10; ++i) {
    // Two texels a row make 8 floats: offset 0 is red of the first texel, 4 + 2 blue of the
    // second, 3 alpha of the first.
    EXPECT_FLOAT_EQ(f[i * 8], rows[i]) << i;
    EXPECT_FLOAT_EQ(f[i * 8 + 4 + 2], rows[i]) << "every texel of the row";
    EXPECT_FLOAT_EQ(f[i * 8 + 3], 1.0f);
  }
  rt.Clear();
  // From column 5 on the value is (10 - j) / (10 - 5), so column 6 has 0.8 and column 9 has 0.2.
  ASSERT_EQ(FillColumnRampTexture(&context, &rt, &desc, 10, 2, 0, 5), 1);
  f = Floats();
  const float cols[10] = {1, 1, 1, 1, 1, 1, 0.8f, 0.6f, 0.4f, 0.2f};
  for (int j = 0; j < 10; ++j) {
    EXPECT_NEAR(f[j * 4], cols[j], 1e-6) << j;
    EXPECT_NEAR(f[40 + j * 4], cols[j], 1e-6) << "row 1 copies row 0";
  }
  for (int32_t d : {-1, 10}) EXPECT_FLOAT_EQ(RampValue(9, 10, 0, d, 10), 1.0f) << "no fall";
  rt.Clear();
  ASSERT_EQ(FillCoordinateTexture(&context, &rt, &desc, 4, 2), 1);
  f = Floats();
  // Red is x / 4. Green is y / 2, hence 0.5 in row 1, which begins 16 floats in.
  EXPECT_EQ((std::vector<float>{f[0], f[4], f[8], f[12]}),
            (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
  EXPECT_FLOAT_EQ(f[16 + 1], 0.5f);
  EXPECT_FLOAT_EQ(f[2], 1.0f);
  EXPECT_FLOAT_EQ(f[3], 0.0f);
  // Without a description the existing 4 x 2 texture is filled. Its 32 floats end with the last
  // texel's alpha.
  ASSERT_EQ(FillSolidTexture(&context, &rt, nullptr, 0, 0, 0.1f, 0.2f, 0.3f, 0.4f), 1);
  EXPECT_FLOAT_EQ(Floats()[31], 0.4f);
  SLWRenderTexture empty;
  EXPECT_EQ(FillSolidTexture(&context, &empty, nullptr, 4, 4, 1, 1, 1, 1), 0);
  EXPECT_EQ(FillSolidTexture(&context, &empty, &desc, 0, 4, 1, 1, 1, 1), 0);
  EXPECT_EQ(FillSolidTexture(nullptr, &empty, &desc, 4, 4, 1, 1, 1, 1), 0);
}

// Texel (1, 1) of a 4 x 2 coordinate texture, (0.25, 0.5, 1, 0), as each format holds it.
struct FillCase {
  int32_t tImage;
  int32_t d3dFormat;
  std::vector<uint8_t> texel;
};

// Turns texels of different types into plain bytes in memory order, so that one comparison serves
// all formats.
std::vector<uint8_t> Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

TEST_F(RenderTextureUploadTest, GeneratedTexturesAreFilledInEveryFormatTheDeviceMakes) {
  const float rgba[4] = {0.25f, 0.5f, 1.0f, 0.0f};
  const uint16_t half[4] = {0x3400, 0x3800, 0x3C00, 0x0000};
  // Truncated, not rounded: 0.25 * 31 = 7.75 gives 7, 0.5 * 63 = 31.5 gives 31 and 0.5 * 31 = 15.5
  // gives 15. The top bit of the 555 word is set although alpha is 0.
  const uint16_t rgb565 = 7 << 11 | 31 << 5 | 31, rgb555 = 1 << 15 | 7 << 10 | 15 << 5 | 31;
  const FillCase cases[] = {
      {7, kD3DFmtA32B32G32R32F, Bytes(rgba, 16)},
      {8, kD3DFmtR32F, Bytes(rgba, 4)},
      {4, kD3DFmtA16B16G16R16F, Bytes(half, 8)},
      {5, kD3DFmtR16F, Bytes(half, 2)},
      // 8 bits a channel, truncated: blue, green, red, alpha.
      {1, kD3DFmtA8R8G8B8, {255, 127, 63, 0}},
      {0, kD3DFmtR8G8B8, {255, 127, 63}},
      {2, kD3DFmtL8, {63}},
      {11, kD3DFmtR5G6B5, Bytes(&rgb565, 2)},
      {10, kD3DFmtX1R5G5B5, Bytes(&rgb555, 2)},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.tImage);
    SLWRenderTexture texture;
    const SLWTextureDesc desc = Desc(c.tImage);
    ASSERT_EQ(FillCoordinateTexture(&context, &texture, &desc, 4, 2), 1);
    ASSERT_EQ(texture.texture->d3dFormat(), c.d3dFormat);
    const ptrdiff_t pitch = texture.texture->pitch();
    std::vector<uint8_t> rows(static_cast<size_t>(pitch) * 2);
    ASSERT_TRUE(texture.texture->ReadRows(rows.data(), pitch));
    const size_t bytes = c.texel.size();
    // One pitch down and one texel right is texel (1, 1).
    EXPECT_EQ(Bytes(rows.data() + pitch + bytes, bytes), c.texel);
    texture.Clear();
  }
  // Packed YUV holds no colour the fill can write: refused, the texture left as it is.
  SLWRenderTexture yuv;
  const SLWTextureDesc yuvDesc = Desc(13);
  ASSERT_EQ(CreateRenderTexture(&context, &yuvDesc, 2, 2, 1, &yuv), 1);
  EXPECT_EQ(FillSolidTexture(&context, &yuv, nullptr, 0, 0, 1, 1, 1, 1), 0);
  // Ones beforehand, so that the zeros can only come from the read-back.
  uint8_t texels[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  ASSERT_TRUE(yuv.texture->ReadRows(texels, 4));
  EXPECT_EQ(Bytes(texels, 8), std::vector<uint8_t>(8, 0));
  yuv.Clear();
}

}  // namespace
}  // namespace lw
