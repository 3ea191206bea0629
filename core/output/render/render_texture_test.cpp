/*
 * Checks the render-texture helpers in two groups. The plain tests work on numbers and on records
 * that hold no texture: format maps, descriptions, row sizes, quad coordinates and sub-rectangle
 * arithmetic. The tests on the GL fixture create textures and buffers, run one operation, then
 * read the contents back and compare them with values worked out by hand. Textures made there
 * mostly pass to a record through Adopt, whose destructor releases them; those that stay outside a
 * record, and the vertex buffers, are released by the test itself. Several tests reuse one record
 * or output array, so the order of their steps matters.
 */
#include "core/output/render/render_texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/imaging/geometry/numerics.h"
#include "core/output/render/gl_test_support.h"

namespace lw {
namespace {

// The two maps are not inverses. Image formats 3 and 4 share device format 113, and 6 and 7 share
// 116, so the way back has to settle on one of each pair: 4 and 7.
TEST(TextureFormats, ImageAndDeviceFormatsMapBothWays) {
  struct Case {
    int32_t tImage;
    int32_t d3d;
  } forward[] = {{0, 20},  {1, 21},           {2, 50},          {3, 113}, {4, 113},
                 {5, 111}, {6, 116},          {7, 116},         {8, 114}, {10, 24},
                 {11, 23}, {13, kD3DFmtUYVY}, {17, kD3DFmtYUY2}};
  for (const Case& c : forward) {
    int32_t f = -1;
    EXPECT_EQ(ImageFormatToD3D(c.tImage, &f), 1) << c.tImage;
    EXPECT_EQ(f, c.d3d) << c.tImage;
  }
  for (int32_t none : {9, 12, 14, 15, 16, 18, 46, -1}) {
    // Starting from -1 shows that a failed lookup still writes its output, so a caller that
    // ignores the result reads the unknown format and not leftover data.
    int32_t f = -1;
    EXPECT_EQ(ImageFormatToD3D(none, &f), 0) << none;
    EXPECT_EQ(f, kD3DFmtUnknown);
  }
  // Several device formats fold into one image format: 21, 22, 32 and 33 all come back as 1,
  // although 1 maps forward to 21 alone.
  Case back[] = {{0, 20},  {1, 21},  {1, 22},           {1, 32},          {1, 33},
                 {11, 23}, {10, 24}, {2, 50},           {5, 111},         {4, 113},
                 {8, 114}, {7, 116}, {17, kD3DFmtYUY2}, {13, kD3DFmtUYVY}};
  for (const Case& c : back) {
    int32_t t = -1;
    EXPECT_EQ(D3DToImageFormat(c.d3d, &t), 1) << c.d3d;
    EXPECT_EQ(t, c.tImage) << c.d3d;
  }
  // Zero is itself a valid image format, so the check for 47 proves that the failure overwrote it.
  int32_t t = 0;
  EXPECT_EQ(D3DToImageFormat(kD3DFmtA2R10G10B10, &t), 0);
  EXPECT_EQ(t, kTexImageNone);
}

// The requested kind is a wish that the format can override. Format 0 keeps kind 5 while formats 1
// and 7 turn it into 0, both YUV rows end as kind 1 whichever kind was asked for, kind 4 becomes 3
// and the out-of-range 9 becomes 0. Usage follows the resulting kind: 0x200 for 0 and 2, 1 for 1
// and 5, 0 for 3.
TEST(TextureDesc, DescribeFollowsTheFormatTable) {
  struct Case {
    int32_t kind, tImage, channels, bits, yuv, tKind;
    uint32_t usage;
  } cases[] = {
      {4, 0, 3, 8, 0, 3, 0},      {5, 0, 3, 8, 0, 5, 1},      {5, 1, 4, 8, 0, 0, 0x200},
      {1, 2, 1, 8, 0, 1, 1},      {2, 3, 3, 48, 0, 2, 0x200}, {3, 4, 4, 64, 0, 3, 0},
      {0, 5, 1, 16, 0, 0, 0x200}, {5, 7, 4, 32, 0, 0, 0x200}, {9, 8, 1, 32, 0, 0, 0x200},
      {0, 10, 3, 5, 0, 0, 0x200}, {2, 13, 3, 8, 1, 1, 1},     {0, 17, 3, 8, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SLWTextureDesc d;
    d.Reset();
    // The format is passed twice because the last argument picks the table row. Vendor 9 lies
    // outside the known classes and must be stored as 4.
    ASSERT_EQ(SLWTextureDesc::Describe(c.kind, &d, c.tImage, 9, 0, nullptr, c.tImage), 1);
    EXPECT_EQ(d.qChannels, c.channels) << c.tImage;
    EXPECT_EQ(d.qBits, c.bits) << c.tImage;
    EXPECT_EQ(d.bYUV, c.yuv) << c.tImage;
    EXPECT_EQ(d.tKind, c.tKind) << c.kind << " " << c.tImage;
    EXPECT_EQ(d.usage, c.usage) << c.kind << " " << c.tImage;
    EXPECT_EQ(d.vendorClass, 4);
    // Reset left pool 1, so 0 here was set by Describe.
    EXPECT_EQ(d.pool, 0);
    EXPECT_EQ(d.filter, 2);
    EXPECT_EQ(d.borderColor, 0u);
    EXPECT_EQ(d.bValid, 1);
  }
  // A description made again in another format drops the YUV flag of the first.
  SLWTextureDesc again;
  // Format 17 sets bYUV and format 1 follows with no Reset between them, so Describe itself has to
  // write the flag in both cases.
  again.Reset();
  ASSERT_EQ(SLWTextureDesc::Describe(0, &again, 17, 9, 0, nullptr, 17), 1);
  ASSERT_EQ(SLWTextureDesc::Describe(0, &again, 1, 9, 0, nullptr, 1), 1);
  EXPECT_EQ(again.bYUV, 0);
  SLWTextureDesc d;
  d.Reset();
  const float border[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  ASSERT_EQ(SLWTextureDesc::Describe(0, &d, 1, 2, 1, border, 1), 1);
  // The floats come in as R, G, B, A and are packed as A, R, G, B. The half is cut, not rounded
  // up: 0.5 * 255 = 127.5 gives 0x7F.
  EXPECT_EQ(d.borderColor, 0xFFFF7F00u);
  EXPECT_EQ(d.filter, 1);
  EXPECT_EQ(d.vendorClass, 2);
  for (int32_t unsupported : {9, 12, 14, 18, 47}) {
    EXPECT_EQ(SLWTextureDesc::Describe(0, &d, unsupported, 0, 0, nullptr, unsupported), 0);
  }
  d.Reset();
  EXPECT_EQ(d.tImage, 47);
  EXPECT_EQ(d.vendorClass, 4);
  EXPECT_EQ(d.pool, 1);
  EXPECT_EQ(d.filter, 2);
  EXPECT_EQ(d.bValid, 0);
}

// A fresh record must already be usable as an identity: no format, the whole content as
// sub-rectangle, factors of 1 and no inset.
TEST(RenderTexture, ClearedRecordAndRowWords) {
  SLWRenderTexture rt;
  EXPECT_EQ(rt.tImage, 47);
  EXPECT_EQ(rt.tImageSurface, 47);
  EXPECT_EQ(rt.subRect[2], 1.0f);
  EXPECT_EQ(rt.uvTransform[3], 1.0f);
  EXPECT_EQ(rt.uvInset[0], 0.0f);
  int32_t h = -1, w = -1;
  EXPECT_EQ(RowWordsForFormat(&h, 0, 5, &w, 7), 1);  // 15 bytes
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 7);
  // A zero width clears the height as well, although 7 was a valid height, so no half-filled
  // result is left behind.
  EXPECT_EQ(RowWordsForFormat(&h, 0, 0, &w, 7), 0);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(RowWordsForFormat(&h, 9, 10, &w, 7), 0);
}

// Each vertex is x, y, z followed by three texture components, so index 3 is u and 4 is v.
// Vertices run top-left, top-right, bottom-left, bottom-right. A null block means coordinates 0 to
// 1 without a half texel.
TEST(RenderTexture, QuadCoordinatesAndHalfTexel) {
  float v[4][6];
  QuadVertices(nullptr, v);
  EXPECT_EQ(v[0][0], -0.5f);
  EXPECT_EQ(v[0][1], 0.5f);
  EXPECT_EQ(v[3][3], 1.0f);
  EXPECT_EQ(v[3][4], 1.0f);
  EXPECT_EQ(v[2][5], 1.0f);
  // In pixel mode the scale of 0.5 is ignored: the right edge is 640 plus half a pixel, and the
  // left and top edges move by the same half.
  const SLWQuadTexCoords pixels{1, 1, 640.0f, 480.0f, 0.5f, 0.5f};
  QuadVertices(&pixels, v);
  EXPECT_EQ(v[3][3], 640.5f);
  EXPECT_EQ(v[0][4], 0.5f);
  // In scaled mode the half texel is 0.5 divided by the content size, 0.5 / 200 = 1 / 400 across
  // and 0.5 / 100 = 1 / 200 down. It is added to both ends, so the sampled range shifts without
  // growing.
  const SLWQuadTexCoords scaled{0, 1, 200.0f, 100.0f, 0.5f, 0.25f};
  QuadVertices(&scaled, v);
  EXPECT_FLOAT_EQ(v[1][3], 0.5f + 1.0f / 400.0f);
  EXPECT_FLOAT_EQ(v[2][4], 0.25f + 1.0f / 200.0f);
  EXPECT_FLOAT_EQ(v[0][3], 1.0f / 400.0f);
}

// The tolerance absorbs float rounding in the divisions. A failure is reported at these lines, not
// at the caller, so look at the printed values to find the call.
void ExpectRect(const float* r, float l, float t, float rr, float b) {
  EXPECT_NEAR(r[0], l, 1e-6f);
  EXPECT_NEAR(r[1], t, 1e-6f);
  EXPECT_NEAR(r[2], rr, 1e-6f);
  EXPECT_NEAR(r[3], b, 1e-6f);
}

TEST(RenderTexture, ContentPlacementByTable) {
  // Rows are filled by position, so the field order must match them. In the second row inset
  // elements 2 and 3 shorten the extent and 0 and 1 shift the start: dim x is (1 - 0.2) * 2 / 0.5
  // = 3.2, dim y is (1 - 0.4) * 0.5 / 0.5 = 0.6, and the offsets are 0.1 + 0.05 and 0.2 + 0.06.
  struct Case {
    const char* what;
    float subRect[4], uvInset[4], uvTransform[4], scaleU, scaleV, halfU, halfV;
    float dim[4], position[4];
  } cases[] = {
      {"defaults: the used extent plus half a texel",
       {0, 0, 1, 1},
       {0, 0, 0, 0},
       {0, 0, 1, 1},
       0.5f,
       0.25f,
       0.01f,
       0.02f,
       {0.5f, 0.25f, 1, 1},
       {0, 0, 0.01f, 0.02f}},
      {"sub-rectangle, inset and transform",
       {0.25f, 0.5f, 0.75f, 1.0f},
       {0.1f, 0.2f, 0.2f, 0.4f},
       {0.05f, 0.06f, 2.0f, 0.5f},
       1.0f,
       1.0f,
       0,
       0,
       {3.2f, 0.6f, 0.5f, 0.5f},
       {0.25f, 0.5f, 0.15f, 0.26f}},
      {"inset beyond the extent, empty rectangle, factors not positive",
       {0.5f, 0.5f, 0.5f, 0.0f},
       {0, 0, 0.8f, 0},
       {0, 0, 0, -1},
       0.5f,
       0.5f,
       0,
       0,
       {0, 0.5f, 0, -0.5f},
       {0.5f, 0.5f, 0, 0}},
  };
  // The third row covers the degenerate inputs. An extent of 0.5 - 0.8 is held at 0, factors of 0
  // and -1 count as 1, and a width or height not above 0 is not divided by, which leaves dim y at
  // 0.5. The rectangle's own size is still passed on unchanged, here 0 and -0.5.
  for (const Case& c : cases) {
    SLWRenderTexture rt;
    std::memcpy(rt.subRect, c.subRect, sizeof(rt.subRect));
    std::memcpy(rt.uvInset, c.uvInset, sizeof(rt.uvInset));
    std::memcpy(rt.uvTransform, c.uvTransform, sizeof(rt.uvTransform));
    rt.scaleU = c.scaleU;
    rt.scaleV = c.scaleV;
    rt.halfTexelU = c.halfU;
    rt.halfTexelV = c.halfV;
    // The -9 fill makes an element that was left unwritten fail the comparison.
    float dim[4] = {-9, -9, -9, -9}, position[4] = {-9, -9, -9, -9};
    ASSERT_EQ(ComputeContentPlacement(&rt, dim, position), 1) << c.what;
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(dim[i], c.dim[i], 1e-6f) << c.what << " dim " << i;
      EXPECT_NEAR(position[i], c.position[i], 1e-6f) << c.what << " position " << i;
    }
  }
  SLWRenderTexture rt;
  float out[4];
  EXPECT_EQ(ComputeContentPlacement(nullptr, out, out), 0);
  EXPECT_EQ(ComputeContentPlacement(&rt, nullptr, out), 0);
  EXPECT_EQ(ComputeContentPlacement(&rt, out, nullptr), 0);
}

TEST(SubRects, FitAndScale) {
  SLWRenderTexture rt;
  ASSERT_EQ(FitSubRect(&rt, 16.0f / 9.0f, 4.0f / 3.0f, 0.0f), 1);
  ExpectRect(rt.subRect, 0.0f, 0.125f, 1.0f, 0.875f);
  // The margin shrinks the fitted rectangle towards the centre by 1 - 2 * 0.1 and keeps its shape:
  // the top is 0.1 + 0.8 * 0.125 = 0.2, not 0.125 + 0.1.
  ASSERT_EQ(FitSubRect(&rt, 16.0f / 9.0f, 4.0f / 3.0f, 0.1f), 1);
  ExpectRect(rt.subRect, 0.1f, 0.2f, 0.9f, 0.8f);
  ASSERT_EQ(FitSubRect(&rt, 4.0f / 3.0f, 16.0f / 9.0f, 0.0f), 1);
  ExpectRect(rt.subRect, 0.125f, 0.0f, 0.875f, 1.0f);
  // A target aspect of 0 falls back to the whole area, while a content aspect of 0 is refused. The
  // scaling steps below start from the whole rectangle set here.
  ASSERT_EQ(FitSubRect(&rt, 1.5f, 0.0f, 0.0f), 1);
  ExpectRect(rt.subRect, 0, 0, 1, 1);
  EXPECT_EQ(FitSubRect(&rt, 0.0f, 1.0f, 0.0f), 0);

  ASSERT_EQ(ScaleSubRect(&rt, nullptr, 0.5f), 1);
  ExpectRect(rt.subRect, 0, 0, 0.5f, 0.5f);
  const float centre[2] = {0.5f, 0.5f};
  // The 0.5 wide rectangle doubles to 1 and is placed evenly around the centre, so it spans 0 to 1
  // again. Without a centre it would have grown from its left and top.
  ASSERT_EQ(ScaleSubRect(&rt, centre, 2.0f), 1);
  ExpectRect(rt.subRect, 0, 0, 1, 1);
  EXPECT_EQ(ScaleSubRect(&rt, nullptr, 0.0f), 0);
  // An empty rectangle has no size to scale and is refused.
  rt.subRect[2] = rt.subRect[0];
  EXPECT_EQ(ScaleSubRect(&rt, nullptr, 2.0f), 0);
}

TEST(SubRects, ClipRectFractionsAndCells) {
  const float src[4] = {0, 0, 10, 10};
  float rel[4], out[4];
  ASSERT_EQ(ClipRect(src, nullptr, rel, out, 0, 0), 1);
  ExpectRect(rel, 0, 0, 1, 1);
  ExpectRect(out, 0, 0, 10, 10);
  ASSERT_EQ(ClipRect(src, nullptr, rel, out, 4, 3), 1);
  ExpectRect(rel, 0, 0, 4, 3);
  // The clip reaches above the source, so the top is taken from the source and not from the -5.
  const float clip[4] = {2.5f, -5, 7.5f, 5};
  ASSERT_EQ(ClipRect(src, clip, rel, out, 0, 0), 1);
  ExpectRect(rel, 0.25f, 0, 0.75f, 0.5f);
  ExpectRect(out, 2.5f, 0, 7.5f, 5);
  // Cells are 1 wide and 2.5 high here. A cell that is partly covered counts as whole, so 2.5 to
  // 7.5 widens to cells 2 to 8 and the output grows with it; 0 to 5 is exactly two rows.
  ASSERT_EQ(ClipRect(src, clip, rel, out, 10, 4), 1);
  ExpectRect(rel, 2, 0, 8, 2);
  ExpectRect(out, 2, 0, 8, 5);
  // Sharing just an edge leaves no area and counts as empty.
  const float touching[4] = {10, 0, 20, 10};
  EXPECT_EQ(ClipRect(src, touching, rel, out, 0, 0), 0);
  ExpectRect(rel, 0, 0, 0, 0);
  const float empty[4] = {3, 3, 3, 9};
  EXPECT_EQ(ClipRect(empty, nullptr, rel, out, 0, 0), 0);
  ExpectRect(out, 0, 0, 0, 0);
}

// The pixel size takes the denser texture separately for each axis and rounds up. Across, b has
// 400 / 0.75 = 533.3 pixels per unit against 200 for a, giving 534; down, a has 100 against 50.
TEST(SubRects, UnionAtTheDenserTexture) {
  SLWRenderTexture a, b;
  a.contentWidth = 100, a.contentHeight = 100;
  b.contentWidth = 400, b.contentHeight = 50;
  a.subRect[2] = 0.5f;                        // a: 0..0.5 x 0..1, 200 px per unit across
  b.subRect[0] = 0.25f, b.subRect[2] = 1.0f;  // b: 533.3 px per unit across
  float out[4];
  int32_t px[2];
  ASSERT_EQ(UnionViewRect(&a, nullptr, out, px, &b, nullptr), 1);
  ExpectRect(out, 0, 0, 1, 1);
  EXPECT_EQ(px[0], 534);
  EXPECT_EQ(px[1], 100);
  // Each axis is limited on its own, so the proportions of the result may change.
  const int32_t limits[2] = {300, 80};
  ASSERT_EQ(UnionViewRect(&a, nullptr, out, px, &b, limits), 1);
  EXPECT_EQ(px[0], 300);
  EXPECT_EQ(px[1], 80);
  const float clip[4] = {0, 0, 0.5f, 0.5f};
  ASSERT_EQ(UnionViewRect(&a, clip, out, px, &b, nullptr), 1);
  ExpectRect(out, 0, 0, 0.5f, 0.5f);
  // This clip meets the union only along the line x = 1, so the result is empty and the pixel size
  // is cleared too.
  const float away[4] = {1, 0, 2, 1};
  EXPECT_EQ(UnionViewRect(&a, away, out, px, &b, nullptr), 0);
  EXPECT_EQ(px[0], 0);
}

TEST(RenderTexture, ReuseOnlyForTheSameDescription) {
  SLWRenderTexture rt;
  rt.tImage = 1;
  // Kind 1 is used so that switching the usage to dynamic and the kind to 0 below really changes
  // the description.
  SLWTextureDesc::Describe(1, &rt.desc, 1, 4, 0, nullptr, 1);
  rt.ResetTextureTransform();
  SLWTextureDesc same = rt.desc;
  EXPECT_EQ(TextureDescDiffers(&rt, &same, 1), 0);
  EXPECT_EQ(TextureDescDiffers(&rt, &same, 2), 1);
  // One field is altered at a time, starting from an equal copy, so each comparison depends on
  // that field alone.
  SLWTextureDesc other = same;
  other.usage = kUsageDynamic;
  EXPECT_EQ(TextureDescDiffers(&rt, &other, 1), 1);
  other = same;
  other.pool = kPoolSystemMemory;
  EXPECT_EQ(TextureDescDiffers(&rt, &other, 1), 1);
  other = same;
  other.tKind = 0;
  EXPECT_EQ(TextureDescDiffers(&rt, &other, 1), 1);
  EXPECT_EQ(TextureDescDiffers(&rt, nullptr, 1), 1);
  rt.subRect[0] = 0.3f;
  rt.uvInset[2] = 0.1f;
  rt.userWord2 = 9;
  rt.ResetTextureTransform();
  ExpectRect(rt.subRect, 0, 0, 1, 1);
  ExpectRect(rt.uvTransform, 0, 0, 1, 1);
  ExpectRect(rt.uvInset, 0, 0, 0, 0);
  EXPECT_EQ(rt.userWord2, 0);
}

using RenderTextureGl = GlTest;

// The stored mode starts at -1, so the first valid call cannot match the stored state and has to
// write. The buffer must exist before that, since the update fills storage and does not create it.
TEST_F(RenderTextureGl, ScreenQuadWritesCornersOnce) {
  SLWScreenQuad quad;
  EXPECT_EQ(UpdateScreenQuad(0, &quad, 1, 1, 10, 10), 0) << "no buffer";
  // The array holds sevens despite its name, so that z, rhw, u and v can be seen to survive the
  // update.
  std::vector<float> zero(24, 7.0f);
  glGenBuffers(1, &quad.vb.glName);
  glBindBuffer(GL_ARRAY_BUFFER, quad.vb.glName);
  glBufferData(GL_ARRAY_BUFFER, 96, zero.data(), GL_DYNAMIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  EXPECT_EQ(UpdateScreenQuad(0, &quad, 0, 1, 10, 10), 0) << "values must be positive";
  ASSERT_EQ(UpdateScreenQuad(0, &quad, 1, 2, 100, 50), 1);
  float v[24];
  auto read = [&] {
    glBindBuffer(GL_ARRAY_BUFFER, quad.vb.glName);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof v, v);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  };
  read();
  // Six floats make a vertex, so corners start at 0, 6, 12 and 18. Left and top move by half a
  // pixel, 1 to 0.5 and 2 to 1.5, while right and bottom stay at 100 and 50.
  EXPECT_EQ(v[0], 0.5f);
  EXPECT_EQ(v[1], 1.5f);
  EXPECT_EQ(v[6], 100.0f);
  EXPECT_EQ(v[7], 1.5f);
  EXPECT_EQ(v[12], 0.5f);
  EXPECT_EQ(v[13], 50.0f);
  EXPECT_EQ(v[18], 100.0f);
  EXPECT_EQ(v[19], 50.0f);
  EXPECT_EQ(v[2], 7.0f) << "only the corner coordinates change";
  EXPECT_EQ(UpdateScreenQuad(0, &quad, 1, 2, 100, 50), 1) << "unchanged";
  // The new values and mode are stored even though the result is 0, so the record now differs from
  // the corners still in the buffer.
  EXPECT_EQ(UpdateScreenQuad(1, &quad, 3, 3, 30, 30), 0) << "another mode writes nothing";
  read();
  EXPECT_EQ(v[6], 100.0f);
  EXPECT_EQ(quad.mode, 1);
  // The vertex buffer struct has no destructor, so its GL name has to be released by hand.
  quad.vb.Release();
}

// After a successful Adopt the record owns the reference, so t is not released here. After a
// refusal the caller still owns it, which is why second and depth are released by the test.
TEST_F(RenderTextureGl, AdoptTakesTheTextureAndItsSize) {
  SLWDeviceTexture* t = SLWDeviceTexture::Create(1024, 768, kD3DFmtX8R8G8B8, kPoolDefault, 0);
  ASSERT_NE(t, nullptr);
  SLWRenderTexture rt;
  ASSERT_EQ(SLWRenderTexture::Adopt(&rt, 0, t), 1);
  EXPECT_EQ(rt.tImage, 1);
  EXPECT_EQ(rt.scaleU, 1.0f);
  EXPECT_EQ(rt.scaleV, 1.0f);
  EXPECT_EQ(rt.bHalfTexel, 1);
  EXPECT_EQ(rt.contentWidth, 1024.0f);
  ExpectRect(rt.subRect, 0, 0, 1, 1);
  EXPECT_EQ(rt.desc.tKind, 0);
  EXPECT_EQ(rt.desc.vendorClass, 0);
  SLWDeviceTexture* second = SLWDeviceTexture::Create(4, 4, kD3DFmtA8R8G8B8, kPoolDefault, 0);
  EXPECT_EQ(SLWRenderTexture::Adopt(&rt, 0, second), 0) << "the record holds one already";
  second->Release();
  SLWRenderTexture other;
  SLWDeviceTexture* depth = SLWDeviceTexture::Create(4, 4, kD3DFmtD16, kPoolDefault, 0);
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(SLWRenderTexture::Adopt(&other, 0, depth), 0) << "no image format";
  depth->Release();
  EXPECT_EQ(SLWRenderTexture::Adopt(&other, 0, nullptr), 0);
}

// ARGB textures are made unsized so that drivers may keep the rows' byte order: the rows come
// back as written, and a borrowed texture of either form is known as ARGB.
TEST_F(RenderTextureGl, ArgbRowsComeBackAsWrittenAndBorrowedTexturesKeepTheirFormat) {
  // All bytes within a pixel differ, so a swapped channel or byte order cannot go unnoticed.
  const std::vector<uint32_t> rows = {0x11223344u, 0x55667788u, 0x99AABBCCu,
                                      0xDDEEFF00u, 0x01020304u, 0xF0E0D0C0u};
  SLWDeviceTexture* made = SLWDeviceTexture::Create(3, 2, kD3DFmtA8R8G8B8, kPoolDefault, 0);
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(made->WriteRows(rows.data(), 3 * 4));
  std::vector<uint32_t> back(rows.size(), 0);
  ASSERT_TRUE(made->ReadRows(back.data(), 3 * 4));
  EXPECT_EQ(back, rows);
  GLuint sized = 0;
  glGenTextures(1, &sized);
  glBindTexture(GL_TEXTURE_2D, sized);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 3, 2, 0, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  // Borrow gets nothing but a GL name, so the format and size have to be found from the texture
  // itself, for the unsized and the sized form alike.
  for (const uint32_t name : {made->glName(), static_cast<uint32_t>(sized)}) {
    SLWDeviceTexture* borrowed = SLWDeviceTexture::Borrow(name);
    ASSERT_NE(borrowed, nullptr);
    EXPECT_EQ(borrowed->d3dFormat(), kD3DFmtA8R8G8B8);
    EXPECT_EQ(borrowed->width(), 3);
    // Clearing the array keeps the rows read in the previous pass from satisfying this one.
    std::fill(back.begin(), back.end(), 0u);
    EXPECT_TRUE(borrowed->ReadRows(back.data(), 3 * 4));
    EXPECT_EQ(back, rows);
    borrowed->Release();
  }
  glDeleteTextures(1, &sized);
  made->Release();
}

// The caller receives the reference. EXPECT is used because ASSERT needs a function returning
// void; a null result travels on to Adopt, whose 0 then stops the test.
SLWDeviceTexture* FilledTexture(int32_t pool, uint32_t usage, const std::vector<uint32_t>& pixels,
                                int32_t w, int32_t h) {
  SLWDeviceTexture* t = SLWDeviceTexture::Create(w, h, kD3DFmtA8R8G8B8, pool, usage);
  EXPECT_NE(t, nullptr);
  if (t != nullptr && !pixels.empty()) {
    EXPECT_TRUE(t->WriteRows(pixels.data(), w * 4));
  }
  return t;
}

TEST_F(RenderTextureGl, CopyContentsFollowsThePoolRule) {
  const int32_t w = 5, h = 3;
  std::vector<uint32_t> pixels(w * h);
  // The factor gives each pixel its own colour, and 14 * 0x010203 = 0x0E1C2A stays clear of the
  // alpha byte.
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203);
  SLWRenderTexture target, plain, memory, target2;
  ASSERT_EQ(SLWRenderTexture::Adopt(&target, 4, FilledTexture(0, kUsageRenderTarget, pixels, w, h)),
            1);
  ASSERT_EQ(SLWRenderTexture::Adopt(&target2, 4, FilledTexture(0, kUsageRenderTarget, {}, w, h)),
            1);
  EXPECT_EQ(SLWRenderTexture::CopyContents(&target2, nullptr, &target), -1)
      << "a render target copies only into system memory";
  ASSERT_EQ(SLWRenderTexture::Adopt(
                &memory, 4, SLWDeviceTexture::Create(w, h, kD3DFmtA8R8G8B8, kPoolSystemMemory, 0)),
            1);
  ASSERT_EQ(SLWRenderTexture::CopyContents(&memory, nullptr, &target), 1);
  // The single comparison over the whole block relies on the system-memory rows being packed at 5
  // * 4 = 20 bytes without padding.
  EXPECT_EQ(std::memcmp(memory.texture->memory().data(), pixels.data(), pixels.size() * 4), 0);
  ASSERT_EQ(
      SLWRenderTexture::Adopt(
          &plain, 4, SLWDeviceTexture::Create(w, h, kD3DFmtA8R8G8B8, kPoolDefault, kUsageDynamic)),
      1);
  ASSERT_EQ(SLWRenderTexture::CopyContents(&plain, nullptr, &memory), 1);
  std::vector<uint32_t> back(w * h);
  ASSERT_TRUE(plain.texture->ReadRows(back.data(), w * 4));
  EXPECT_EQ(back, pixels);
  // This changes the record and not the texture, which is still 5 wide: the copy compares the used
  // content sizes.
  plain.contentWidth = 4;
  EXPECT_EQ(SLWRenderTexture::CopyContents(&plain, nullptr, &memory), 0) << "sizes differ";
  EXPECT_EQ(SLWRenderTexture::CopyContents(&plain, nullptr, nullptr), 0);
}

TEST_F(RenderTextureGl, LookupTexturesReadBackFromGl) {
  SLWRenderTexture weights;
  // A width of 65 is n + 1 for n = 64, so t = i / 64 reaches both 0 and 1 exactly.
  ASSERT_EQ(
      SLWRenderTexture::Adopt(
          &weights, 4, SLWDeviceTexture::Create(65, 1, kD3DFmtA32B32G32R32F, kPoolDefault, 0)),
      1);
  ASSERT_EQ(FillCubicWeights(&weights, 1.0f / 3.0f, 1.0f / 3.0f), 1);
  std::vector<float> texels(65 * 4);
  ASSERT_TRUE(weights.texture->ReadRows(texels.data(), 65 * 16));
  // The channels hold the weights of four neighbouring samples at distances t + 1, t, 1 - t and 2
  // - t; i = 16 gives 1.25, 0.25, 0.75 and 1.75. They must add up to 1, or filtering would change
  // the brightness of flat areas.
  for (int i : {0, 16, 64}) {
    const float t = i / 64.0f;
    EXPECT_FLOAT_EQ(texels[i * 4 + 0], BicubicKernel(t + 1, 1.0f / 3, 1.0f / 3));
    EXPECT_FLOAT_EQ(texels[i * 4 + 1], BicubicKernel(t, 1.0f / 3, 1.0f / 3));
    EXPECT_FLOAT_EQ(texels[i * 4 + 2], BicubicKernel(1 - t, 1.0f / 3, 1.0f / 3));
    EXPECT_FLOAT_EQ(texels[i * 4 + 3], BicubicKernel(2 - t, 1.0f / 3, 1.0f / 3));
    EXPECT_NEAR(texels[i * 4] + texels[i * 4 + 1] + texels[i * 4 + 2] + texels[i * 4 + 3], 1.0f,
                1e-5f);
  }
  SLWRenderTexture gamma;
  ASSERT_EQ(SLWRenderTexture::Adopt(&gamma, 4,
                                    SLWDeviceTexture::Create(256, 1, kD3DFmtR32F, kPoolDefault, 0)),
            1);
  EXPECT_EQ(FillGammaCurve(&gamma, 0.0f), 0);
  EXPECT_EQ(FillCubicWeights(&gamma, 0, 0), 0) << "not a float RGBA texture";
  ASSERT_EQ(FillGammaCurve(&gamma, 2.2f), 1);
  std::vector<float> curve(256);
  ASSERT_TRUE(gamma.texture->ReadRows(curve.data(), 256 * 4));
  EXPECT_EQ(curve[0], 0.0f);
  // The curve is indexed over 255, not 256, so the last of the 256 texels is exactly 1.
  EXPECT_FLOAT_EQ(curve[128], std::pow(128 / 255.0f, 2.2f));
  EXPECT_FLOAT_EQ(curve[255], 1.0f);
  SLWRenderTexture small;
  ASSERT_EQ(SLWRenderTexture::Adopt(&small, 4,
                                    SLWDeviceTexture::Create(128, 1, kD3DFmtR32F, kPoolDefault, 0)),
            1);
  EXPECT_EQ(FillGammaCurve(&small, 2.2f), 0);
}

TEST_F(RenderTextureGl, QuadBuffersHoldTheStrip) {
  SLWVertexBuffer vb;
  SLWVertexBufferDesc desc{};
  // With neither pixel coordinates nor a half texel the content size of 10 plays no part: the
  // right edge is scaleU and the bottom edge scaleV.
  const SLWQuadTexCoords block{0, 0, 10, 10, 0.5f, 1.0f};
  ASSERT_EQ(BuildQuadVertexBuffer(&vb, &desc, &block), 1);
  EXPECT_EQ(desc.vertexSize, 24u);
  EXPECT_EQ(desc.bufferSize, 96u);
  float stored[24];
  glBindBuffer(GL_ARRAY_BUFFER, vb.glName);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof stored, stored);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  EXPECT_EQ(stored[6 + 3], 0.5f);
  EXPECT_EQ(stored[18 + 4], 1.0f);
  SLWVertexBuffer colour;
  // The description is reused, so the 16 shows that the call replaced the 24 of the first strip:
  // three position floats and a four-byte colour.
  ASSERT_EQ(BuildColourQuadVertexBuffer(&desc, &colour), 1);
  EXPECT_EQ(desc.vertexSize, 16u);
  vb.Release();
  colour.Release();
  // Release also clears the name, so the struct no longer refers to a name GL may hand out again.
  EXPECT_EQ(vb.glName, 0u);
}

}  // namespace
}  // namespace lw
