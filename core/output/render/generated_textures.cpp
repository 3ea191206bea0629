/*
 * Computes the texels of small textures on the CPU and stores them in level 0 of a render texture.
 * A fill hands a callback to WithLevel0, which makes the texture if the record has none, reads its
 * rows into memory, runs the callback on them and writes all the rows back. The callback sets
 * texels through a TexelWriter, so the fills work in red, green, blue and alpha and need not know
 * the device format. Both ramp fills take their values from RampValue, which touches no texture.
 */
#include "core/output/render/generated_textures.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_texture_upload.h"
#include "core/runtime/base/d3d_matrix.h"

namespace lw {
namespace {

// How a texel of a device format holds red, green, blue and alpha: the kind of its elements and
// which element holds each channel (-1: the format has no such channel, which is left alone).
struct TexelLayout {
  // For the two packed kinds the at array is not read: the writer builds their whole 16-bit word
  // itself.
  enum Kind { kFloat, kHalf, kByte, kPacked565, kPacked1555 } kind;
  int8_t at[4];
};

// The layout of the colour formats the device makes; false for the others (packed YUV, depth).
bool LayoutOf(int32_t d3dFormat, TexelLayout* layout) {
  switch (d3dFormat) {
    case kD3DFmtA32B32G32R32F:
      *layout = {TexelLayout::kFloat, {0, 1, 2, 3}};
      return true;
    case kD3DFmtR32F:
      *layout = {TexelLayout::kFloat, {0, -1, -1, -1}};
      return true;
    case kD3DFmtA16B16G16R16F:
      *layout = {TexelLayout::kHalf, {0, 1, 2, 3}};
      return true;
    case kD3DFmtR16F:
      *layout = {TexelLayout::kHalf, {0, -1, -1, -1}};
      return true;
    case kD3DFmtA8R8G8B8:  // bytes blue, green, red, alpha
      *layout = {TexelLayout::kByte, {2, 1, 0, 3}};
      return true;
    case kD3DFmtX8R8G8B8:
      *layout = {TexelLayout::kByte, {2, 1, 0, -1}};
      return true;
    case kD3DFmtA8B8G8R8:
      *layout = {TexelLayout::kByte, {0, 1, 2, 3}};
      return true;
    case kD3DFmtX8B8G8R8:
      *layout = {TexelLayout::kByte, {0, 1, 2, -1}};
      return true;
    // Same channel places as X8R8G8B8; the distance between texels comes from bytesPerTexel, not
    // from the layout.
    case kD3DFmtR8G8B8:
      *layout = {TexelLayout::kByte, {2, 1, 0, -1}};
      return true;
    // Grey is taken from the red argument alone, so a colour with unequal channels loses its green
    // and blue.
    case kD3DFmtL8:
      *layout = {TexelLayout::kByte, {0, -1, -1, -1}};
      return true;
    case kD3DFmtR5G6B5:
      *layout = {TexelLayout::kPacked565, {}};
      return true;
    case kD3DFmtX1R5G5B5:
      *layout = {TexelLayout::kPacked1555, {}};
      return true;
    default:
      // WithLevel0 turns this into its result 0 before any row is read or written.
      return false;
  }
}

// A value 0..1 as an n-level integer, truncated as colours are packed.
uint32_t Levels(float v, uint32_t max) {
  return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * static_cast<float>(max));
}

// Writes (r, g, b, a) into texel j of a row of one device format.
class TexelWriter {
 public:
  TexelWriter(const TexelLayout& layout, int32_t bytesPerTexel)
      : layout_(layout), bytes_(bytesPerTexel) {}
  // j counts texels, not bytes, and is not checked against the row; the caller keeps it inside the
  // pitch.
  void operator()(uint8_t* row, int32_t j, float r, float g, float b, float a) const {
    uint8_t* texel = row + static_cast<size_t>(j) * static_cast<size_t>(bytes_);
    const float v[4] = {r, g, b, a};
    switch (layout_.kind) {
      case TexelLayout::kPacked565: {
        // Red sits in the top five bits, green in the middle six, blue in the low five: (1, 0.5,
        // 0) becomes 31 << 11 | 31 << 5 = 0xFBE0.
        const auto word =
            static_cast<uint16_t>(Levels(r, 31) << 11 | Levels(g, 63) << 5 | Levels(b, 31));
        std::memcpy(texel, &word, sizeof word);
        return;
      }
      // The alpha argument plays no part here: black is stored as 0x8000 whatever a is.
      case TexelLayout::kPacked1555: {
        // The unused bit set: GL keeps it as alpha, and the texel samples opaque.
        const auto word = static_cast<uint16_t>(1u << 15 | Levels(r, 31) << 10 |
                                                Levels(g, 31) << 5 | Levels(b, 31));
        std::memcpy(texel, &word, sizeof word);
        return;
      }
      default:
        break;
    }
    for (int c = 0; c < 4; ++c) {
      const int8_t at = layout_.at[c];
      // The element of a missing channel keeps what was read back, such as the fourth byte of
      // X8R8G8B8.
      if (at < 0) continue;
      if (layout_.kind == TexelLayout::kFloat) {
        // at counts elements, hence the factor 4 for bytes. Float and half texels are not clamped,
        // so they can hold values outside 0..1.
        std::memcpy(texel + at * 4, &v[c], 4);
      } else if (layout_.kind == TexelLayout::kHalf) {
        uint16_t half = 0;
        d3d::Float32To16Array(&half, &v[c], 1);
        std::memcpy(texel + at * 2, &half, 2);
      } else {
        texel[at] = static_cast<uint8_t>(Levels(v[c], 255));
      }
    }
  }

 private:
  TexelLayout layout_;
  int32_t bytes_;
};

// Makes the texture when needed, then hands its level-0 rows (read back first, so that what is
// not written keeps its texels) with the writer of its format to write and stores them again.
// 0 for a format whose texels hold no colour the fill can write.
int WithLevel0(SLWDxRenderContext* context, SLWRenderTexture* rt, const SLWTextureDesc* desc,
               int32_t width, int32_t height,
               const std::function<void(uint8_t* rows, ptrdiff_t pitch, int32_t texels,
                                        const TexelWriter&)>& write) {
  if (context == nullptr || context->pDevice == nullptr || rt == nullptr) return 0;
  if (rt->texture == nullptr) {
    // The description and size are required only when a texture has to be made; an existing
    // texture keeps its own size and format.
    if (desc == nullptr || width < 1 || height < 1) return 0;
    if (CreateRenderTexture(context, desc, width, height, 0, rt) != 1) return -1;
  }
  SLWDeviceTexture* t = rt->texture;
  TexelLayout layout;
  // The format is asked of the texture itself, not of desc, so this check also covers a texture
  // that was already in the record.
  if (!LayoutOf(t->d3dFormat(), &layout)) return 0;
  // Reading and writing the rows are GL work and need the device's context current on this thread.
  if (!context->pDevice->MakeCurrent()) return -1;
  const ptrdiff_t pitch = t->pitch();
  // Sized by the pitch and full height of the texture, which the content area filled by the
  // callbacks may not cover.
  std::vector<uint8_t> rows(static_cast<size_t>(pitch) * static_cast<size_t>(t->height()));
  if (!t->ReadRows(rows.data(), pitch)) return -1;
  // The callback runs here, before this function returns, so the fills can capture their arguments
  // by reference.
  write(rows.data(), pitch, t->width(), TexelWriter(layout, t->glFormat().bytesPerTexel));
  return t->WriteRows(rows.data(), pitch) ? 1 : -1;
}

}  // namespace

float RampValue(int32_t i, int32_t e, int32_t n, int32_t d, int32_t size) {
  if (n < 0) n = 0;
  // With d = size - 1 and an extent no larger than size, no position lies beyond d and the ramp
  // does not fall.
  if (d < 0 || d >= size) d = size - 1;
  float v = i < n ? static_cast<float>(i + 1) / static_cast<float>(n + 1) : 1.0f;
  if (i > d) {
    // For a position inside the extent, d < i < e holds, so the divisor e - d is at least 2.
    v -= 1.0f - static_cast<float>(e - i) / static_cast<float>(e - d);
  }
  // Rise and fall may overlap and sum below zero: e = 4, n = 9, d = 0 at i = 3 gives 0.4 - 0.75,
  // returned as 0.
  return v < 0.0f ? 0.0f : v;
}

int FillRowRampTexture(SLWDxRenderContext* context, SLWRenderTexture* rt,
                       const SLWTextureDesc* desc, int32_t width, int32_t height, int32_t n,
                       int32_t d) {
  return WithLevel0(context, rt, desc, width, height,
                    [&](uint8_t* rows, ptrdiff_t pitch, int32_t texels, const TexelWriter& put) {
                      // Read inside the callback, because the record may get its texture only
                      // within WithLevel0.
                      const auto e = static_cast<int32_t>(rt->contentHeight);
                      for (int32_t i = 0; i < e; ++i) {
                        const float v = RampValue(i, e, n, d, height);
                        // Runs over the full texture width, so texels to the right of the content
                        // area get the ramp value too.
                        for (int32_t j = 0; j < texels; ++j) put(rows + i * pitch, j, v, v, v, 1);
                      }
                    });
}

int FillColumnRampTexture(SLWDxRenderContext* context, SLWRenderTexture* rt,
                          const SLWTextureDesc* desc, int32_t width, int32_t height, int32_t n,
                          int32_t d) {
  return WithLevel0(context, rt, desc, width, height,
                    [&](uint8_t* rows, ptrdiff_t pitch, int32_t, const TexelWriter& put) {
                      const auto e = static_cast<int32_t>(rt->contentWidth);
                      for (int32_t j = 0; j < e; ++j) {
                        const float v = RampValue(j, e, n, d, width);
                        put(rows, j, v, v, v, 1);
                      }
                      for (int32_t i = 1; i < static_cast<int32_t>(rt->contentHeight); ++i) {
                        // Copies the whole pitch, so whatever row 0 holds beyond the content width
                        // is repeated in these rows as well.
                        std::memcpy(rows + i * pitch, rows, static_cast<size_t>(pitch));
                      }
                    });
}

int FillSolidTexture(SLWDxRenderContext* context, SLWRenderTexture* rt, const SLWTextureDesc* desc,
                     int32_t width, int32_t height, float red, float green, float blue,
                     float alpha) {
  return WithLevel0(context, rt, desc, width, height,
                    [&](uint8_t* rows, ptrdiff_t pitch, int32_t, const TexelWriter& put) {
                      for (int32_t i = 0; i < static_cast<int32_t>(rt->contentHeight); ++i) {
                        for (int32_t j = 0; j < static_cast<int32_t>(rt->contentWidth); ++j) {
                          // Only the content area is set; texels outside it go back as they were
                          // read.
                          put(rows + i * pitch, j, red, green, blue, alpha);
                        }
                      }
                    });
}

int FillCoordinateTexture(SLWDxRenderContext* context, SLWRenderTexture* rt,
                          const SLWTextureDesc* desc, int32_t width, int32_t height) {
  return WithLevel0(context, rt, desc, width, height,
                    [&](uint8_t* rows, ptrdiff_t pitch, int32_t, const TexelWriter& put) {
                      const auto w = static_cast<int32_t>(rt->contentWidth);
                      const auto h = static_cast<int32_t>(rt->contentHeight);
                      for (int32_t i = 0; i < h; ++i) {
                        for (int32_t j = 0; j < w; ++j) {
                          // The position is that of the texel's left and top edge, so 1 is not
                          // reached: a width of 4 gives 0, 0.25, 0.5, 0.75. An 8-bit channel
                          // stores 0.75 as 191.
                          put(rows + i * pitch, j, static_cast<float>(j) / static_cast<float>(w),
                              static_cast<float>(i) / static_cast<float>(h), 1.0f, 0.0f);
                        }
                      }
                    });
}

}  // namespace lw
