/*
 * Fills floating-point textures with patterns computed on the CPU: ramps along rows or columns, a
 * solid colour and texture coordinates. Each fill function passes a lambda to WithLevel0, which
 * creates the texture if needed, reads its rows, lets the lambda change them and writes them back.
 * The lambdas run before WithLevel0 returns, so they may capture the caller's locals by reference.
 */
#include "core/output/generated_textures.h"

#include <cstring>
#include <functional>
#include <vector>

#include "core/output/dx_render_context.h"
#include "core/output/render_texture_upload.h"

namespace lw {
namespace {

constexpr int32_t kFloatRgb = 6;
constexpr int32_t kFloatRgba = 7;

// Makes the texture when needed, then hands its level-0 rows (read back first, so that what is
// not written keeps its texels) to write and stores them again.
int WithLevel0(SLWDxRenderContext* context, SLWRenderTexture* rt, const SLWTextureDesc* desc,
               int32_t width, int32_t height,
               const std::function<void(uint8_t* rows, ptrdiff_t pitch, int32_t texels)>& write) {
  // 0 means missing arguments, -1 a failed device or texture step. A null desc is accepted once
  // the texture exists.
  if (context == nullptr || context->pDevice == nullptr || rt == nullptr) return 0;
  if (rt->texture == nullptr) {
    if (desc == nullptr || width < 1 || height < 1) return 0;
    if (CreateRenderTexture(context, desc, width, height, 0, rt) != 1) return -1;
  }
  if (rt->tImage != kFloatRgb && rt->tImage != kFloatRgba) return 1;  // locked, left unchanged
  if (!context->pDevice->MakeCurrent()) return -1;
  SLWDeviceTexture* t = rt->texture;
  const ptrdiff_t pitch = t->pitch();
  std::vector<uint8_t> rows(static_cast<size_t>(pitch) * static_cast<size_t>(t->height()));
  if (!t->ReadRows(rows.data(), pitch)) return -1;
  const int32_t perTexel = rt->tImage == kFloatRgb ? 12 : 16;
  // The last argument is how many texels fit in the pitch, which can exceed the content width: a
  // pitch of 1024 bytes gives 64 RGBA texels.
  write(rows.data(), pitch, static_cast<int32_t>(pitch / perTexel));
  return t->WriteRows(rows.data(), pitch) ? 1 : -1;
}

// For RGB the copy stops after 12 bytes, so the alpha value is dropped.
void Put(uint8_t* row, int32_t j, bool rgba, float r, float g, float b, float a) {
  const float v[4] = {r, g, b, a};
  std::memcpy(row + static_cast<size_t>(j) * (rgba ? 16 : 12), v, rgba ? 16 : 12);
}

}  // namespace

// The ramp rises over the first n positions, stays at 1 up to d and falls towards the end e. With
// e = 10, n = 3, d = 7 and size = 10, positions 0 to 2 give 0.25, 0.5 and 0.75, positions 3 to 7
// give 1, then 8 gives 0.667 and 9 gives 0.333.
float RampValue(int32_t i, int32_t e, int32_t n, int32_t d, int32_t size) {
  if (n < 0) n = 0;
  // An unusable d becomes the last position, so there is no fall when e equals size.
  if (d < 0 || d >= size) d = size - 1;
  float v = i < n ? static_cast<float>(i + 1) / static_cast<float>(n + 1) : 1.0f;
  // For i below e, passing this test means e - d is at least 2, so the division cannot be by zero.
  if (i > d) {
    v -= 1.0f - static_cast<float>(e - i) / static_cast<float>(e - d);
  }
  // Overlapping ramps can go below zero: e = 10, n = 20, d = 0 at i = 5 gives 6/21 - 5/10, which
  // becomes 0.
  return v < 0.0f ? 0.0f : v;
}

int FillRowRampTexture(SLWDxRenderContext* context, SLWRenderTexture* rt,
                       const SLWTextureDesc* desc, int32_t width, int32_t height, int32_t n,
                       int32_t d) {
  return WithLevel0(context, rt, desc, width, height,
                    [&](uint8_t* rows, ptrdiff_t pitch, int32_t texels) {
                      const bool rgba = rt->tImage == kFloatRgba;
                      const auto e = static_cast<int32_t>(rt->contentHeight);
                      for (int32_t i = 0; i < e; ++i) {
                        const float v = RampValue(i, e, n, d, height);
                        // Runs over the whole pitch, so texels to the right of the content get the
                        // row's value too.
                        for (int32_t j = 0; j < texels; ++j)
                          Put(rows + i * pitch, j, rgba, v, v, v, 1);
                      }
                    });
}

int FillColumnRampTexture(SLWDxRenderContext* context, SLWRenderTexture* rt,
                          const SLWTextureDesc* desc, int32_t width, int32_t height, int32_t n,
                          int32_t d) {
  return WithLevel0(context, rt, desc, width, height, [&](uint8_t* rows, ptrdiff_t pitch, int32_t) {
    const bool rgba = rt->tImage == kFloatRgba;
    const auto e = static_cast<int32_t>(rt->contentWidth);
    for (int32_t j = 0; j < e; ++j) {
      const float v = RampValue(j, e, n, d, width);
      Put(rows, j, rgba, v, v, v, 1);
    }
    // Values depend on the column alone, so row 0 is computed once and copied down, a full pitch
    // at a time.
    for (int32_t i = 1; i < static_cast<int32_t>(rt->contentHeight); ++i) {
      std::memcpy(rows + i * pitch, rows, static_cast<size_t>(pitch));
    }
  });
}

int FillSolidTexture(SLWDxRenderContext* context, SLWRenderTexture* rt, const SLWTextureDesc* desc,
                     int32_t width, int32_t height, float red, float green, float blue,
                     float alpha) {
  return WithLevel0(context, rt, desc, width, height, [&](uint8_t* rows, ptrdiff_t pitch, int32_t) {
    const bool rgba = rt->tImage == kFloatRgba;
    for (int32_t i = 0; i < static_cast<int32_t>(rt->contentHeight); ++i) {
      // Texels outside the content area keep what was read back.
      for (int32_t j = 0; j < static_cast<int32_t>(rt->contentWidth); ++j) {
        Put(rows + i * pitch, j, rgba, red, green, blue, alpha);
      }
    }
  });
}

int FillCoordinateTexture(SLWDxRenderContext* context, SLWRenderTexture* rt,
                          const SLWTextureDesc* desc, int32_t width, int32_t height) {
  return WithLevel0(context, rt, desc, width, height, [&](uint8_t* rows, ptrdiff_t pitch, int32_t) {
    const bool rgba = rt->tImage == kFloatRgba;
    const auto w = static_cast<int32_t>(rt->contentWidth);
    const auto h = static_cast<int32_t>(rt->contentHeight);
    for (int32_t i = 0; i < h; ++i) {
      for (int32_t j = 0; j < w; ++j) {
        // Red is j / w and green is i / h, so 1 is not reached: a width of 4 gives 0, 0.25, 0.5
        // and 0.75.
        Put(rows + i * pitch, j, rgba, static_cast<float>(j) / static_cast<float>(w),
            static_cast<float>(i) / static_cast<float>(h), 1.0f, 0.0f);
      }
    }
  });
}

}  // namespace lw
