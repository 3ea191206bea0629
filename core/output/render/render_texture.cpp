/*
 * Describes, adopts, copies and fills device textures, and computes the rectangles and quads that
 * place them in the output. Image format codes are translated to and from D3D formats; Adopt uses
 * that to tie a device texture to an SLWRenderTexture, whose subRect is then shaped by FitSubRect
 * and ScaleSubRect and read by UnionViewRect and ComputeContentPlacement. Quad buffers are built
 * by releasing the old buffer, describing the new one and uploading it, which needs a current GL
 * context. The functions that move pixels return 1 when done, 0 for input they refuse and -1 when
 * the transfer cannot be made.
 */
#include "core/output/render/render_texture.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/imaging/geometry/numerics.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// Sizes, ratios and factors up to this value count as empty, which keeps them out of divisions.
// The tests are written as !(x > kTiny) so that a NaN is refused too.
constexpr float kTiny = 1e-7f;

struct FormatRow {
  int32_t tImage;
  int32_t qChannels;
  int32_t qBits;
};
// Codes without a row, such as 9 or 12, make Describe fail. Row sizes are not worked out from
// qBits, whose unit differs between rows (8 for the four channels of code 1, 64 for those of code
// 4), but from GetBytesPerPixel.
constexpr FormatRow kDescribeRows[] = {
    {0, 3, 8},  {1, 4, 8},  {2, 1, 8},  {3, 3, 48}, {4, 4, 64}, {5, 1, 16}, {6, 3, 32},
    {7, 4, 32}, {8, 1, 32}, {10, 3, 5}, {11, 3, 5}, {13, 3, 8}, {17, 3, 8},
};

// Expects 0 to 1 and cuts the fraction off, so 0.5 gives 127. There is no clamp: the mask keeps
// the low byte, and 1.5 would give 382 and wrap to 126.
uint32_t PackByte(float v) {
  return static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f)) & 0xFFu;
}

}  // namespace

// tImageSwitch selects the table row and the adjustments to kind, while tImage is merely stored.
// An unlisted code returns 0 before anything is written. Fields a path does not assign, such as
// usage for kinds 3 and 4 or the border colour without borderRGBA, keep their earlier values, so a
// new description should go through Reset first.
int SLWTextureDesc::Describe(int32_t kind, SLWTextureDesc* desc, int32_t tImage,
                             int32_t vendorClass, int32_t bPointFilter, const float* borderRGBA,
                             int32_t tImageSwitch) {
  if (desc == nullptr) return 0;
  const FormatRow* row = nullptr;
  for (const FormatRow& r : kDescribeRows) {
    if (r.tImage == tImageSwitch) row = &r;
  }
  if (row == nullptr) return 0;
  desc->qChannels = row->qChannels;
  desc->qBits = row->qBits;
  // A description made again (a render target taking another format) keeps no YUV flag.
  desc->bYUV = 0;
  // The format can overrule the kind asked for. Codes 13 and 17 become kind 1, a render target,
  // whatever was passed, and kind 5 survives only with code 0; with the other codes it turns into
  // the dynamic kind 0.
  if (tImageSwitch == 0) {
    if (kind == 4) kind = 3;
  } else if (tImageSwitch == 13 || tImageSwitch == 17) {
    desc->bYUV = 1;
    kind = 1;
  } else if (kind == 5) {
    kind = 0;
  }
  desc->tImage = tImage;
  desc->vendorClass = std::min(vendorClass, 4);
  desc->pool = kPoolDefault;
  switch (kind) {
    case 1:
      desc->usage = kUsageRenderTarget;
      desc->tKind = 1;
      break;
    case 2:
      desc->usage = kUsageDynamic;
      desc->tKind = 2;
      break;
    case 3:
    case 4:
      desc->tKind = 3;
      break;
    case 5:
      desc->usage = kUsageRenderTarget;
      desc->tKind = 5;
      break;
    default:
      desc->usage = kUsageDynamic;
      desc->tKind = 0;
      break;
  }
  if (borderRGBA != nullptr) {
    // The input order is red, green, blue, alpha, but the packed value has alpha on top: {1, 0, 0,
    // 1} becomes 0xFFFF0000.
    desc->borderColor = PackByte(borderRGBA[3]) << 24 | PackByte(borderRGBA[0]) << 16 |
                        PackByte(borderRGBA[1]) << 8 | PackByte(borderRGBA[2]);
  }
  desc->filter = bPointFilter != 0 ? 1 : 2;
  desc->bValid = 1;
  return 1;
}

void SLWTextureDesc::Reset() {
  *this = SLWTextureDesc{};
  // These follow the default construction because it would overwrite them. The format needs an
  // explicit "none", since 0 is a real format code.
  tImage = kTexImageNone;
  vendorClass = 4;
  pool = kPoolManaged;
  filter = 2;
}

// Gives up the references to texture and surface and returns the object to its empty state. A
// second call finds null pointers and releases nothing.
void SLWRenderTexture::Clear() {
  if (texture != nullptr) texture->Release();
  if (surface != nullptr) surface->Release();
  // The releases must come first, because this wipes the pointers. Clearing by bytes also means
  // that members owning memory, such as a vector, must not be added to the type.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  tImage = kTexImageNone;
  tImageSurface = kTexImageNone;
  ResetTextureTransform();
}

// Sets the identity placement: the whole unit rectangle, texture offset 0 with factor 1, and no
// inset. Clear depends on it, since its memset would leave an empty rectangle behind.
void SLWRenderTexture::ResetTextureTransform() {
  const float unit[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  std::copy(unit, unit + 4, subRect);
  std::copy(unit, unit + 4, uvTransform);
  std::fill(uvInset, uvInset + 4, 0.0f);
  userWord1 = userWord2 = 0;
}

// Stores the pointer without taking a reference of its own, so on success the caller's reference
// passes to rt and Clear releases it; on 0 the caller still holds it. An rt that already has a
// texture is refused, so it must be cleared before it can adopt another.
int SLWRenderTexture::Adopt(SLWRenderTexture* rt, int32_t vendorClass, SLWDeviceTexture* texture) {
  if (rt == nullptr || texture == nullptr || rt->texture != nullptr) return 0;
  if (texture->width() <= 0 || texture->height() <= 0) return 0;
  int32_t tImage = kTexImageNone;
  if (D3DToImageFormat(texture->d3dFormat(), &tImage) != 1) return 0;
  rt->tImage = tImage;
  if (tImage <= 17) {
    SLWTextureDesc::Describe(0, &rt->desc, tImage, vendorClass, 0, nullptr, tImage);
  } else {
    rt->desc = SLWTextureDesc{};
  }
  rt->bPixelCoords = 0;
  rt->bHalfTexel = 1;
  // The whole texture counts as content, hence the scale of 1 in both directions.
  rt->contentWidth = static_cast<float>(texture->width());
  rt->contentHeight = static_cast<float>(texture->height());
  rt->scaleU = rt->scaleV = 1.0f;
  rt->ResetTextureTransform();
  rt->texture = texture;
  return 1;
}

// Works by one of two routes. A render target in the default pool is read straight into a system
// memory texture of equal size and format; any other source is copied row by row in ordinary
// memory and written back to dst. Content sizes, cut to whole pixels, and format codes must agree
// for both.
int SLWRenderTexture::CopyContents(SLWRenderTexture* dst, SLWDxRenderContext*,
                                   const SLWRenderTexture* src) {
  if (dst == nullptr || src == nullptr || dst->texture == nullptr || src->texture == nullptr) {
    return 0;
  }
  const int32_t width = static_cast<int32_t>(src->contentWidth);
  const int32_t height = static_cast<int32_t>(src->contentHeight);
  if (width < 0 || height < 0 || width != static_cast<int32_t>(dst->contentWidth) ||
      height != static_cast<int32_t>(dst->contentHeight) || src->tImage != dst->tImage) {
    return 0;
  }
  int32_t pixelSize = 0;
  if (GetBytesPerPixel(&pixelSize, src->tImage) != 1 || pixelSize <= 0) return 0;
  SLWDeviceTexture& from = *src->texture;
  SLWDeviceTexture& to = *dst->texture;
  if (from.pool() == kPoolDefault && (from.usage() & kUsageRenderTarget) != 0) {
    // A render target is read back whole into system memory of its size and format.
    if (to.pool() != kPoolSystemMemory || to.width() != from.width() ||
        to.height() != from.height() || to.d3dFormat() != from.d3dFormat()) {
      return -1;
    }
    return from.ReadRows(to.bits(), to.pitch()) ? 1 : -1;
  }
  // Rows are as long as the pitch, which may exceed the content. The content must fit both
  // textures, or the row copy would run past the end of a buffer.
  const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(width) * pixelSize;
  if (rowBytes > from.pitch() || rowBytes > to.pitch() || height > from.height() ||
      height > to.height()) {
    return 0;
  }
  std::vector<uint8_t> source(static_cast<size_t>(from.pitch()) * from.height());
  std::vector<uint8_t> target(static_cast<size_t>(to.pitch()) * to.height());
  // The target is read as well because whole rows are written back below. With 400 content bytes
  // in a pitch of 512, the other 112 keep their old values instead of becoming zero.
  if (!from.ReadRows(source.data(), from.pitch()) || !to.ReadRows(target.data(), to.pitch())) {
    return -1;
  }
  if (height > 0) {
    FastCopyRows(target.data(), to.pitch(), source.data(), from.pitch(),
                 static_cast<size_t>(rowBytes), height);
  }
  return to.WriteRows(target.data(), to.pitch()) ? 1 : -1;
}

// Codes 3 and 4 share a D3D format, as do 6 and 7, so translating back with D3DToImageFormat
// yields 4 and 7. An unknown code stores kD3DFmtUnknown and returns 0; d3dFormat may be null when
// just the answer matters.
int ImageFormatToD3D(int32_t tImage, int32_t* d3dFormat) {
  int32_t f = kD3DFmtUnknown;
  switch (tImage) {
    case 0:
      f = kD3DFmtR8G8B8;
      break;
    case 1:
      f = kD3DFmtA8R8G8B8;
      break;
    case 2:
      f = kD3DFmtL8;
      break;
    case 3:
    case 4:
      f = kD3DFmtA16B16G16R16F;
      break;
    case 5:
      f = kD3DFmtR16F;
      break;
    case 6:
    case 7:
      f = kD3DFmtA32B32G32R32F;
      break;
    case 8:
      f = kD3DFmtR32F;
      break;
    case 10:
      f = kD3DFmtX1R5G5B5;
      break;
    case 11:
      f = kD3DFmtR5G6B5;
      break;
    case 13:
      f = kD3DFmtUYVY;
      break;
    case 17:
      f = kD3DFmtYUY2;
      break;
    default:
      break;
  }
  if (d3dFormat != nullptr) *d3dFormat = f;
  return f != kD3DFmtUnknown ? 1 : 0;
}

// Four 8-bit formats fall together into code 1, so the channel order and the presence of alpha
// cannot be recovered from the result.
int D3DToImageFormat(int32_t d3dFormat, int32_t* tImage) {
  int32_t t = kTexImageNone;
  switch (d3dFormat) {
    case kD3DFmtR8G8B8:
      t = 0;
      break;
    case kD3DFmtA8R8G8B8:
    case kD3DFmtX8R8G8B8:
    case kD3DFmtA8B8G8R8:
    case kD3DFmtX8B8G8R8:
      t = 1;
      break;
    case kD3DFmtR5G6B5:
      t = 11;
      break;
    case kD3DFmtX1R5G5B5:
      t = 10;
      break;
    case kD3DFmtL8:
      t = 2;
      break;
    case kD3DFmtR16F:
      t = 5;
      break;
    case kD3DFmtA16B16G16R16F:
      t = 4;
      break;
    case kD3DFmtR32F:
      t = 8;
      break;
    case kD3DFmtA32B32G32R32F:
      t = 7;
      break;
    case kD3DFmtYUY2:
      t = 17;
      break;
    case kD3DFmtUYVY:
      t = 13;
      break;
    default:
      break;
  }
  if (tImage != nullptr) *tImage = t;
  return t != kTexImageNone ? 1 : 0;
}

// Gives the row length in 32-bit words, rounded up: 9 bytes make (9 + 3) / 4 = 3 words. The
// product is formed in 64 bits so that a large width cannot overflow it. Refused input sets the
// outputs to 0, and either output may be null.
int RowWordsForFormat(int32_t* outHeight, int32_t tImage, int32_t width, int32_t* outWords,
                      int32_t height) {
  int32_t pixelSize = 0;
  if (width <= 0 || height <= 0 || GetBytesPerPixel(&pixelSize, tImage) != 1 || pixelSize <= 0) {
    if (outHeight != nullptr) *outHeight = 0;
    if (outWords != nullptr) *outWords = 0;
    return 0;
  }
  const int64_t bytes = static_cast<int64_t>(width) * pixelSize;
  if (outWords != nullptr) *outWords = static_cast<int32_t>((bytes + 3) / 4);
  if (outHeight != nullptr) *outHeight = height;
  return 1;
}

namespace {
std::atomic<uint32_t> gVertexBufferGeneration{1};
}  // namespace

// The number changes whenever Release deletes a buffer. GL may hand a deleted name out again, so
// state remembered by name can be stale even though the name matches. The relaxed order suffices
// for a bare counter; it does not order other memory between threads.
uint32_t VertexBufferGeneration() {
  return gVertexBufferGeneration.load(std::memory_order_relaxed);
}

void SLWVertexBuffer::Release() {
  // Deleting needs a current context. Without one the name is simply forgotten, and the generation
  // stays as it is because no name was freed for reuse.
  if (glName != 0 && eglGetCurrentContext() != EGL_NO_CONTEXT) {
    glDeleteBuffers(1, &glName);
    gVertexBufferGeneration.fetch_add(1, std::memory_order_relaxed);
  }
  glName = 0;
}

// Overwrites glName without deleting an earlier buffer, so Release has to come first. After a
// failure glName may already hold a new buffer, which the caller must release, as FillBuffer does.
bool SLWVertexBuffer::Upload(const void* data, size_t size) {
  if (eglGetCurrentContext() == EGL_NO_CONTEXT) return false;
  // Drains errors left by earlier calls, so that the check at the end reports on this upload
  // alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint bound = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  glGenBuffers(1, &glName);
  glBindBuffer(GL_ARRAY_BUFFER, glName);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), data, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(bound));
  return glGetError() == GL_NO_ERROR;
}

// Writes the corners in strip order: top left, top right, bottom left, bottom right. Each vertex
// has three position floats, two texture coordinates and a constant 1. Coordinates run to the
// content size in pixel mode and to scaleU and scaleV otherwise; a null block gives 0 to 1 with no
// shift.
void QuadVertices(const SLWQuadTexCoords* block, float out[4][6]) {
  float u = 1.0f, v = 1.0f, du = 0.0f, dv = 0.0f;
  if (block != nullptr) {
    u = block->bPixelCoords != 0 ? block->contentWidth : block->scaleU;
    v = block->bPixelCoords != 0 ? block->contentHeight : block->scaleV;
    // Shifts both ends by half a texel rather than shrinking the range. For a width of 1920 that
    // is 0.5 in pixel coordinates or 1 / 3840 in normalised ones, where the content size must not
    // be zero.
    if (block->bHalfTexel != 0) {
      du = block->bPixelCoords != 0 ? 0.5f : 1.0f / (2.0f * block->contentWidth);
      dv = block->bPixelCoords != 0 ? 0.5f : 1.0f / (2.0f * block->contentHeight);
    }
  }
  const float corners[4][5] = {{-0.5f, 0.5f, 0.0f, 0.0f, 0.0f},
                               {0.5f, 0.5f, 0.0f, u, 0.0f},
                               {-0.5f, -0.5f, 0.0f, 0.0f, v},
                               {0.5f, -0.5f, 0.0f, u, v}};
  for (int i = 0; i < 4; ++i) {
    out[i][0] = corners[i][0];
    out[i][1] = corners[i][1];
    out[i][2] = corners[i][2];
    out[i][3] = corners[i][3] + du;
    out[i][4] = corners[i][4] + dv;
    out[i][5] = 1.0f;
  }
}

namespace {

int FillBuffer(SLWVertexBuffer* vb, SLWVertexBufferDesc* vbDesc, int32_t kind, const void* data,
               size_t size) {
  if (vb == nullptr || vbDesc == nullptr) return 0;
  // Must precede Upload, which would overwrite the old name and leave its buffer undeleted.
  vb->Release();
  vbDesc->Set(4, kind, 5, 2);  // a strip of two triangles
  if (!vb->Upload(data, size)) {
    // Upload can fail after creating a name. Dropping it and blanking the description keeps the
    // two in step: no buffer, no vertices.
    vb->Release();
    *vbDesc = SLWVertexBufferDesc{};
    return 0;
  }
  return 1;
}

}  // namespace

int BuildQuadVertexBuffer(SLWVertexBuffer* vb, SLWVertexBufferDesc* vbDesc,
                          const SLWQuadTexCoords* block) {
  float vertices[4][6];
  QuadVertices(block, vertices);
  // Four vertices of six floats make 96 bytes, the size UpdateScreenQuad requires before it
  // rewrites such a buffer.
  return FillBuffer(vb, vbDesc, 2, vertices, sizeof vertices);
}

int BuildColourQuadVertexBuffer(SLWVertexBufferDesc* vbDesc, SLWVertexBuffer* vb) {
  struct Vertex {
    float x, y, z;
    uint32_t colour;
  };
  const Vertex vertices[4] = {{-0.5f, 0.5f, 0.0f, 0x00FFFFFFu},
                              {0.5f, 0.5f, 0.0f, 0x00FFFFFFu},
                              {-0.5f, -0.5f, 0.0f, 0x00FFFFFFu},
                              {0.5f, -0.5f, 0.0f, 0x00FFFFFFu}};
  // Kind 1 goes with this shorter vertex of 16 bytes, three floats and a packed colour.
  return FillBuffer(vb, vbDesc, 1, vertices, sizeof vertices);
}

// Centres a band of the unit rectangle that spans it fully in one direction. With aspectA 2 and
// aspectB 1, k is 0.5 and the band runs from 0.25 to 0.75 vertically. Equal aspects or an aspectB
// that is not positive give the full rectangle.
int FitSubRect(SLWRenderTexture* rt, float aspectA, float aspectB, float margin) {
  if (rt == nullptr || !(aspectA > kTiny)) return 0;
  float r[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  if (aspectB > kTiny && std::fabs(aspectA - aspectB) > kTiny) {
    if (aspectA > aspectB) {
      const float k = aspectB / aspectA;
      r[1] = (1.0f - k) / 2.0f;
      r[3] = r[1] + k;
    } else {
      const float k = aspectA / aspectB;
      r[0] = (1.0f - k) / 2.0f;
      r[2] = r[0] + k;
    }
  }
  if (margin > kTiny) {
    // Pulls the coordinates towards the middle: a margin of 0.1 turns 0, 0.25 and 1 into 0.1, 0.3
    // and 0.9. It has to stay below 0.5, where the rectangle shrinks to a point.
    for (float& c : r) c = c * (1.0f - 2.0f * margin) + margin;
  }
  std::copy(r, r + 4, rt->subRect);
  return 1;
}

// With a centre the scaled rectangle is placed around it; without one its top left corner stays.
// Doubling 0.2 to 0.6 gives 0.1 to 0.9 around 0.5, or 0.2 to 1.0 without a centre. The result is
// not held within 0 to 1.
int ScaleSubRect(SLWRenderTexture* rt, const float* centre, float factor) {
  if (rt == nullptr || !(factor > kTiny)) return 0;
  float* r = rt->subRect;
  const float w = r[2] - r[0], h = r[3] - r[1];
  if (!(w > kTiny) || !(h > kTiny)) return 0;
  const float nw = w * factor, nh = h * factor;
  if (centre != nullptr) {
    r[0] = centre[0] - nw / 2.0f;
    r[1] = centre[1] - nh / 2.0f;
  }
  r[2] = r[0] + nw;
  r[3] = r[1] + nh;
  return 1;
}

// Intersects src with clip. out is the visible part in the coordinates of src, rel the same part
// as fractions of src or, when both cell counts are positive, as whole cells. An empty src or
// intersection zeroes both and returns 0.
int ClipRect(const float* src, const float* clip, float* rel, float* out, int32_t cellsX,
             int32_t cellsY) {
  auto clear = [&] {
    if (rel != nullptr) std::fill(rel, rel + 4, 0.0f);
    if (out != nullptr) std::fill(out, out + 4, 0.0f);
  };
  if (src == nullptr || rel == nullptr || out == nullptr) return 0;
  const float w = src[2] - src[0], h = src[3] - src[1];
  if (!(w > kTiny) || !(h > kTiny)) {
    clear();
    return 0;
  }
  const bool cells = cellsX > 0 && cellsY > 0;
  if (clip == nullptr) {
    std::copy(src, src + 4, out);
    rel[0] = rel[1] = 0.0f;
    rel[2] = cells ? static_cast<float>(cellsX) : 1.0f;
    rel[3] = cells ? static_cast<float>(cellsY) : 1.0f;
    return 1;
  }
  const float l = std::max(src[0], clip[0]), t = std::max(src[1], clip[1]);
  const float r = std::min(src[2], clip[2]), b = std::min(src[3], clip[3]);
  if (!(r > l) || !(b > t)) {
    clear();
    return 0;
  }
  out[0] = l, out[1] = t, out[2] = r, out[3] = b;
  rel[0] = (l - src[0]) / w;
  rel[1] = (t - src[1]) / h;
  rel[2] = (r - src[0]) / w;
  rel[3] = (b - src[1]) / h;
  if (cells) {
    const float cx = static_cast<float>(cellsX), cy = static_cast<float>(cellsY);
    // Rounds outwards so that partly visible cells are kept whole. Clipping 0 to 1 at 0.3 and 0.7
    // with 4 cells gives 1.2 and 2.8, hence cells 1 to 3.
    rel[0] = std::max(std::floor(rel[0] * cx), 0.0f);
    rel[1] = std::max(std::floor(rel[1] * cy), 0.0f);
    rel[2] = std::min(std::ceil(rel[2] * cx), cx);
    rel[3] = std::min(std::ceil(rel[3] * cy), cy);
    // Recomputed from the rounded cells so that out and rel cover the same area. In that example
    // out becomes 0.25 to 0.75, which reaches beyond clip but stays inside src.
    out[0] = src[0] + rel[0] * w / cx;
    out[1] = src[1] + rel[1] * h / cy;
    out[2] = src[0] + rel[2] * w / cx;
    out[3] = src[1] + rel[3] * h / cy;
  }
  return rel[2] > rel[0] && rel[3] > rel[1] ? 1 : 0;
}

// Takes the smallest rectangle around both subRects, including a gap between them, and sizes it in
// pixels by the denser texture. 1000 pixels across 0.5 are a density of 2000, so a union of width
// 1 becomes 2000 pixels wide even if the other texture has just 1000 across it.
int UnionViewRect(const SLWRenderTexture* a, const float* clip, float* out, int32_t* outPixels,
                  const SLWRenderTexture* b, const int32_t* limits) {
  auto clear = [&] {
    if (out != nullptr) std::fill(out, out + 4, 0.0f);
    if (outPixels != nullptr) outPixels[0] = outPixels[1] = 0;
    return 0;
  };
  if (a == nullptr || b == nullptr || out == nullptr || outPixels == nullptr) return clear();
  float u[4] = {std::min(a->subRect[0], b->subRect[0]), std::min(a->subRect[1], b->subRect[1]),
                std::max(a->subRect[2], b->subRect[2]), std::max(a->subRect[3], b->subRect[3])};
  if (clip != nullptr) {
    u[0] = std::max(u[0], clip[0]);
    u[1] = std::max(u[1], clip[1]);
    u[2] = std::min(u[2], clip[2]);
    u[3] = std::min(u[3], clip[3]);
    if (!(u[2] > u[0]) || !(u[3] > u[1])) return clear();
  }
  const float w = u[2] - u[0], h = u[3] - u[1];
  if (!(w > kTiny) || !(h > kTiny)) return clear();
  auto density = [](const SLWRenderTexture* t, int axis) {
    const float size = t->subRect[axis + 2] - t->subRect[axis];
    // A texture with no extent on this axis counts as density 0, which leaves the choice to the
    // other one.
    if (!(size > kTiny)) return 0.0f;
    return (axis == 0 ? t->contentWidth : t->contentHeight) / size;
  };
  const float dx = std::max(density(a, 0), density(b, 0));
  const float dy = std::max(density(a, 1), density(b, 1));
  outPixels[0] = static_cast<int32_t>(std::ceil(dx * w));
  outPixels[1] = static_cast<int32_t>(std::ceil(dy * h));
  if (limits != nullptr) {
    // The axes are capped separately, so the pixel size may lose the proportions of the rectangle,
    // which itself is returned uncapped.
    outPixels[0] = std::min(outPixels[0], limits[0]);
    outPixels[1] = std::min(outPixels[1], limits[1]);
  }
  std::copy(u, u + 4, out);
  return 1;
}

// Missing input counts as different. Size, filter and border colour are not compared, so a result
// of 0 does not mean that the dimensions match.
int TextureDescDiffers(const SLWRenderTexture* rt, const SLWTextureDesc* desc, int32_t tImage) {
  if (rt == nullptr || desc == nullptr) return 1;
  return rt->tImage == tImage && rt->desc.pool == desc->pool && rt->desc.usage == desc->usage &&
                 rt->desc.tKind == desc->tKind
             ? 0
             : 1;
}

int UpdateScreenQuad(int32_t mode, SLWScreenQuad* quad, float left, float top, float right,
                     float bottom) {
  if (quad == nullptr || quad->vb.glName == 0 || !(left > 0) || !(top > 0) || !(right > 0) ||
      !(bottom > 0)) {
    return 0;
  }
  // The buffer already holds these edges, so the mapping is skipped. The remembered values are
  // trustworthy only while nothing else rewrites the buffer.
  if (quad->mode == mode && quad->left == left && quad->top == top && quad->right == right &&
      quad->bottom == bottom) {
    return 1;
  }
  GLint bound = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  glBindBuffer(GL_ARRAY_BUFFER, quad->vb.glName);
  GLint size = 0;
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  // Maps for reading and writing because just x and y are replaced; depth and texture coordinates
  // must survive. A buffer under 96 bytes cannot hold four six-float vertices and is refused.
  auto* vertices = size >= 96 ? static_cast<float*>(glMapBufferRange(
                                    GL_ARRAY_BUFFER, 0, 96, GL_MAP_READ_BIT | GL_MAP_WRITE_BIT))
                              : nullptr;
  if (vertices == nullptr) {
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(bound));
    return 0;
  }
  // Recorded after the mapping has succeeded, so a failed attempt is tried again by the next call.
  quad->mode = mode;
  quad->left = left, quad->top = top, quad->right = right, quad->bottom = bottom;
  if (mode == 0) {
    const float x[4] = {left - 0.5f, right, left - 0.5f, right};
    const float y[4] = {top - 0.5f, top - 0.5f, bottom, bottom};
    for (int i = 0; i < 4; ++i) {
      vertices[i * 6 + 0] = x[i];
      vertices[i * 6 + 1] = y[i];
    }
  }
  glUnmapBuffer(GL_ARRAY_BUFFER);
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(bound));
  return mode == 0 ? 1 : 0;
}

// Fills the first row with four weights per texel, taken at distances x + 1, x, 1 - x and 2 - x
// for x from 0 to 1. With 256 entries, n is 255 and texel 51 has x = 0.2, hence distances 1.2,
// 0.2, 0.8 and 1.8. At least two entries are needed, as n is the divisor.
int FillCubicWeights(SLWRenderTexture* rt, float B, float C) {
  if (rt == nullptr || rt->texture == nullptr || rt->tImage != 7) return 0;
  const int32_t n = static_cast<int32_t>(rt->contentWidth) - 1;
  SLWDeviceTexture& t = *rt->texture;
  if (n <= 0 || n + 1 > t.width() || t.d3dFormat() != kD3DFmtA32B32G32R32F) return 0;
  std::vector<float> rows(static_cast<size_t>(t.width()) * t.height() * 4, 0.0f);
  // Read first so that texels outside the table go back unchanged when everything is written.
  if (!t.ReadRows(rows.data(), t.pitch())) return -1;
  for (int32_t i = 0; i <= n; ++i) {
    const float x = static_cast<float>(i) / static_cast<float>(n);
    float* texel = &rows[static_cast<size_t>(i) * 4];
    texel[0] = BicubicKernel(x + 1.0f, B, C);
    texel[1] = BicubicKernel(x, B, C);
    texel[2] = BicubicKernel(1.0f - x, B, C);
    texel[3] = BicubicKernel(2.0f - x, B, C);
  }
  return t.WriteRows(rows.data(), t.pitch()) ? 1 : -1;
}

// Stores (i / 255) to the power gamma in the first 256 texels, so the ends are 0 and 1 and, for
// gamma 2, entry 51 is 0.04. Texels after those are written back as they were read.
int FillGammaCurve(SLWRenderTexture* rt, float gamma) {
  if (rt == nullptr || rt->texture == nullptr || rt->tImage != 8 || !(gamma > kTiny)) return 0;
  SLWDeviceTexture& t = *rt->texture;
  if (rt->contentWidth < 256.0f || t.width() < 256 || t.d3dFormat() != kD3DFmtR32F) return 0;
  std::vector<float> rows(static_cast<size_t>(t.width()) * t.height(), 0.0f);
  if (!t.ReadRows(rows.data(), t.pitch())) return -1;
  for (int32_t i = 0; i < 256; ++i) {
    rows[static_cast<size_t>(i)] = std::pow(static_cast<float>(i) / 255.0f, gamma);
  }
  return t.WriteRows(rows.data(), t.pitch()) ? 1 : -1;
}

int32_t ContentQuadHalfTexel(int32_t kind) {
  return kind == 2 || kind == 3 || kind == 14 || kind == 16 ? 1 : 0;
}

// Fills position with the output corner and the texture offset, and dim with the texture span per
// unit of output and the output size. The size goes in first because the loop divides by it: a
// span of 1 over a width of 0.5 gives 2.
int ComputeContentPlacement(const SLWRenderTexture* rt, float dim[4], float position[4]) {
  if (rt == nullptr || dim == nullptr || position == nullptr) return 0;
  position[0] = rt->subRect[0];
  position[1] = rt->subRect[1];
  position[2] = rt->uvInset[0] + rt->uvTransform[0] + rt->halfTexelU;
  position[3] = rt->uvInset[1] + rt->uvTransform[1] + rt->halfTexelV;
  dim[2] = rt->subRect[2] - rt->subRect[0];
  dim[3] = rt->subRect[3] - rt->subRect[1];
  const float scale[2] = {rt->scaleU, rt->scaleV};
  for (int i = 0; i < 2; ++i) {
    // An inset larger than the scale gives a span of 0, not a negative one. The two tests that
    // follow leave the span alone where the output size or the factor is not positive.
    float d = std::max(0.0f, scale[i] - rt->uvInset[2 + i]);
    if (dim[2 + i] > 0.0f) d /= dim[2 + i];
    if (rt->uvTransform[2 + i] > 0.0f) d *= rt->uvTransform[2 + i];
    dim[i] = d;
  }
  return 1;
}

}  // namespace lw
