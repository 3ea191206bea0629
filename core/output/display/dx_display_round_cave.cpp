/*
 * Turns the curved-screen parameters stored in a calibration record into a canvas-warp job that
 * the display output draws its content with. The parameters are read from the record, expanded on
 * the CPU into a map of one texel per output pixel, and uploaded beside a gamma curve and a
 * soft-edge mask. The job is left in contentJob with slot 0 empty, and DrawContentWith lends the
 * content to that slot for each draw. The soft edge can also be had as plain floats, worked out
 * from the same zone limits as the texture.
 */
#include "core/output/display/dx_display_round_cave.h"

#include <cstring>
#include <new>
#include <utility>

#include "core/imaging/images/pixel_formats.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/maps/dense_maps.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/generated_textures.h"
#include "core/output/render/render_texture_upload.h"
#include "core/output/render/shader_set.h"

namespace lw {

// Returns false without touching params unless the record is of this geometry and its CamBmp holds
// the words as one row of float RGB.
bool RoundCaveParamsOf(const SLWCalibData& record, float (&params)[kCurvedScreenParamWords]) {
  if (record.MethDesc.tCorrGeom != kCorrGeomRoundCave) return false;
  const SLWImage& image = record.CamBmp;
  const SLWImageBuffer* plane = SLWImage::GetPlane(&image, 0);
  // Widened to 64 bits before multiplying, so large dimensions cannot overflow. The float count
  // comes from the descriptor and the size test below from the buffer itself; both must cover the
  // array before the copy.
  const int64_t floats = int64_t{image.desc.Width} * image.desc.Height * image.desc.ChnPerPx;
  if (plane == nullptr || plane->data == nullptr || image.desc.tImage != LW_PF_FLOAT_RGB ||
      image.desc.Height != 1 || floats < kCurvedScreenParamWords || plane->size < sizeof params) {
    return false;
  }
  std::memcpy(params, plane->data, sizeof params);
  return true;
}

// Fills w x h texels of four floats, row after row, and replaces *map only on success; a failed
// allocation or fill leaves it as it was.
bool CurvedScreenWarpMap(const float* params, int32_t w, int32_t h, std::vector<float>* map) {
  std::vector<float> texels;
  try {
    // A negative size counts as 0 here, so it cannot wrap into a huge allocation.
    texels.resize(static_cast<size_t>(w > 0 ? w : 0) * (h > 0 ? h : 0) * 4);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!FillCurvedScreenMap(params, kCurvedScreenParamWords, w, h, texels.data())) return false;
  for (size_t i = 0; i < texels.size(); i += 4) {
    // The program divides by the third value and shows nothing where it is not above 0.
    const bool shown = texels[i + 3] > 0.5f;
    // The filler's fourth value marks a texel as shown, while the program looks at the third. A
    // shown texel (0.3, 0.6, z, 1) becomes (0.3, 0.6, 1, 0), and one that is not shown becomes all
    // zeros.
    texels[i + 2] = shown ? 1.0f : 0.0f;
    texels[i + 3] = 0.0f;
    if (!shown) texels[i] = texels[i + 1] = 0.0f;
  }
  *map = std::move(texels);
  return true;
}

namespace {

// The edge zones of the record along the rows (orientation word p6 set) or the columns: the
// rise ends p27 / 2 into the side, the fall starts 1 - p28 / 2 into it.
struct EdgeRamp {
  bool rows;
  int32_t rise, fall;
};

// Limits are in pixels, truncated to whole numbers. With p[6] = 0, w = 1920, p[27] = 0.25 and
// p[28] = 0.5, the rise ends at 0.125 x 1920 = 240 and the fall starts at 0.75 x 1920 = 1440.
EdgeRamp EdgeRampOf(const float* p, int32_t w, int32_t h) {
  const bool rows = p[6] != 0.0f;
  const int32_t n = rows ? h : w;
  return {rows, static_cast<int32_t>(p[27] * 0.5f * n),
          static_cast<int32_t>((1.0f - p[28] * 0.5f) * n)};
}

}  // namespace

// One zone is enough: with the other width at 0, its limit falls on the side's own end (0 or n).
bool CurvedScreenHasSoftEdge(const float* params) {
  return params[27] > 0.0f || params[28] > 0.0f;
}

int FillCurvedScreenBlend(SLWDxRenderContext* context, SLWRenderTexture* rt,
                          const SLWTextureDesc* desc, int32_t w, int32_t h, bool ramp,
                          const float* p) {
  // Without a ramp the mask is still filled, with ones throughout, so the job's mask slot holds a
  // texture either way.
  if (!ramp) return FillSolidTexture(context, rt, desc, w, h, 1, 1, 1, 1);
  const EdgeRamp e = EdgeRampOf(p, w, h);
  return e.rows ? FillRowRampTexture(context, rt, desc, w, h, e.rise, e.fall)
                : FillColumnRampTexture(context, rt, desc, w, h, e.rise, e.fall);
}

// The blend as one float per pixel, row by row, for use on the CPU. It stays at 1 everywhere when
// the record has no soft edge, and *values is replaced only on success.
bool CurvedScreenBlendValues(const float* params, int32_t w, int32_t h,
                             std::vector<float>* values) {
  if (w < 1 || h < 1) return false;
  std::vector<float> out;
  try {
    out.assign(static_cast<size_t>(w) * h, 1.0f);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (CurvedScreenHasSoftEdge(params)) {
    const EdgeRamp e = EdgeRampOf(params, w, h);
    for (int32_t r = 0; r < h; ++r) {
      for (int32_t c = 0; c < w; ++c) {
        out[static_cast<size_t>(r) * w + c] =
            e.rows ? RampValue(r, h, e.rise, e.fall, h) : RampValue(c, w, e.rise, e.fall, w);
      }
    }
  }
  *values = std::move(out);
  return true;
}

}  // namespace lw

namespace LWRunTimeEnvironement {
namespace {

// The canvas-warp job: content, gamma curve, warp map, mask (the reduced correction's kind).
constexpr int32_t kKindCanvasWarp = 13;

}  // namespace

// Returns 1 with contentJob rebuilt, or 0 when the record or the device does not suit.
int CLWIA_DxDisplay::BuildRoundCaveCorrection(const lw::SLWCalibData* own, int32_t width,
                                              int32_t height) {
  float p[lw::kCurvedScreenParamWords];
  lw::SLWDxRenderContext* context = Context();
  // The order matters: own is tested before it is dereferenced, and EnsureShaders runs before the
  // canvas-warp program is looked up.
  if (own == nullptr || !lw::RoundCaveParamsOf(*own, p) || context == nullptr ||
      context->bTexFloat32 == 0 || !EnsureShaders() || !shaders.HasProgram(lw::kShaderCanvasWarp)) {
    return 0;
  }
  const lw::SLWTextureDesc* floatDesc = lw::FloatMapTextureDesc(context);
  std::vector<float> map;
  // The map is computed before contentJob is cleared, so a failure up to here keeps the previous
  // job. From the Clear below onwards, a failure leaves the job empty instead of half built.
  if (floatDesc == nullptr || !lw::CurvedScreenWarpMap(p, width, height, &map)) return 0;
  const auto failed = [&] {
    lw::SLWRenderJob::Clear(&contentJob);
    return 0;
  };
  lw::SLWRenderJob::Clear(&contentJob);
  contentJob.tKind = kKindCanvasWarp;
  contentJob.tSubMode = own->MethDesc.tCorrColor;
  contentJob.tMode = own->MethDesc.tCorrGeom;
  lw::SLWRenderJob::SetColorFactors(&own->colorAdjustment, &contentJob);
  const lw::SLWQuadTexCoords quad{0,    1,   static_cast<float>(width), static_cast<float>(height),
                                  1.0f, 1.0f};
  if (lw::BuildQuadVertexBuffer(&contentJob.vertexBuffer, &contentJob.vbDesc, &quad) != 1)
    return failed();
  std::memcpy(contentJob.quadParams, &quad, sizeof(contentJob.quadParams));
  // Slot 0 the content (lent by each draw), 1 the gamma curve, 2 the map, 3 the soft edge.
  for (int i = 0; i < 4; ++i) contentJob.AddTexture();
  lw::SLWImageDesc mapDesc;
  const bool softEdge = lw::CurvedScreenHasSoftEdge(p);
  // The steps run left to right and stop at the first failure; mapDesc has to be set before the
  // upload reads it.
  if (!MakeGammaTexture(contentJob.Texture(1)) ||
      lw::SLWImageDesc::Set(&mapDesc, nullptr, width, height, lw::LW_PF_FLOAT_RGBA, 1, 0, 0, 0) !=
          1 ||
      lw::UploadImageToRenderTexture(contentJob.Texture(2), &mapDesc, map.data(), context,
                                     floatDesc, 0.0f, 0, nullptr, 0.0f, 0) != 1 ||
      lw::FillCurvedScreenBlend(context, contentJob.Texture(3), floatDesc, width, height, softEdge,
                                p) != 1) {
    return failed();
  }
  // The soft edge lies in the output's pixels, not in the content's.
  contentJob.finalScale[0] = 0.0f;
  std::memcpy(contentMatrix, context->projection, sizeof(contentMatrix));
  bCoverageArmed = 0;
  return 1;
}

}  // namespace LWRunTimeEnvironement
