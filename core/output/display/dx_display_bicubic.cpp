// The bicubic camera-map correction (content job kind 26): the content read through the
// calibration's projector-to-camera map and the canvas map of the content grid with a bicubic
// filter, and the colour-layer passes of one board layer.
#include <algorithm>
#include <cstring>

#include "core/imaging/images/pixel_formats.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/maps/content_rect_projection.h"
#include "core/output/maps/dense_maps.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/generated_textures.h"
#include "core/output/render/render_texture_upload.h"

namespace LWRunTimeEnvironement {

namespace {

constexpr int32_t kKindBicubic = 26;
constexpr int32_t kGammaTexels = 256;
constexpr int32_t kPointFilter = 1;
constexpr float kCubicB = 1.0f / 3.0f;
constexpr float kCubicC = 1.0f / 3.0f;
// The job's variant bits that select the map and canvas slots over the coordinate textures.
constexpr int32_t kBicubicOwnMaps = 0x03;

// The slots of the bicubic job.
enum BicubicSlot : int32_t {
  kBicubicContent,
  kBicubicPointCoords,
  kBicubicCoords,
  kBicubicGamma,
  kBicubicWeights,
  kBicubicMap,
  kBicubicCanvas,
  kBicubicWhite,
  kBicubicSlots
};

bool DescribeImage(lw::SLWTextureDesc* desc, int32_t tImage, int32_t vendorClass) {
  desc->Reset();
  return lw::SLWTextureDesc::Describe(0, desc, tImage, vendorClass, 0, nullptr, tImage) == 1;
}

void PassParam(lw::SLWRenderJob* job, int32_t i, float value) {
  std::memcpy(&job->passParams[i], &value, sizeof value);
}

}  // namespace

int CLWIA_DxDisplay::BuildBicubicCorrection(const lw::SLWCalibData* calib) {
  lw::SLWDxRenderContext* context = Context();
  if (context == nullptr || calib == nullptr) return 0;
  // The maps in 32-bit floats where the device has them (halves are too coarse for them).
  const lw::SLWTextureDesc* mapFormat = lw::FloatMapTextureDesc(context);
  if (mapFormat == nullptr) return 0;
  const lw::SLWTextureDesc format = *mapFormat;
  lw::SLWTextureDesc point = format;
  point.filter = kPointFilter;
  lw::SLWTextureDesc target = format;
  target.pool = lw::kPoolDefault;
  target.usage |= lw::kUsageRenderTarget;
  const lw::SLWMethDesc& method = calib->MethDesc;
  lw::SLWRenderJob::Clear(&contentJob);
  contentJob.tKind = kKindBicubic;
  contentJob.tSubMode = method.tCorrColor;
  contentJob.tMode = method.tCorrGeom;
  lw::SLWRenderJob::SetColorFactors(&calib->colorAdjustment, &contentJob);
  PassParam(&contentJob, 0, 1.0f);
  PassParam(&contentJob, 1, static_cast<float>(method.tTexMapping));
  const float background[4] = {method.vDefBgColor0, method.vDefBgColor1, method.vDefBgColor2,
                               method.vDefBgColor3};
  std::copy(background, background + 4, contentJob.finalScale);
  const lw::SLWImage& map = calib->PrjBmp;
  const int32_t w = map.desc.Width, h = map.desc.Height;
  const lw::SLWQuadTexCoords quad{0, 1, static_cast<float>(w), static_cast<float>(h), 1.0f, 1.0f};
  std::memcpy(contentJob.quadParams, &quad, sizeof(contentJob.quadParams));
  if (contentJob.tSubMode != 3 || contentJob.tMode != 3) return 0;
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetFirstPlane(&map);
  lw::SLWTextureDesc grey, rgba;
  if (plane == nullptr || plane->data == nullptr || w < 1 || h < 1 ||
      !DescribeImage(&grey, lw::LW_PF_FLOAT_GREY, context->vendorClass) ||
      !DescribeImage(&rgba, lw::LW_PF_FLOAT_RGBA, context->vendorClass)) {
    return 0;
  }
  grey.filter = rgba.filter = kPointFilter;
  // The canvas map is drawn through the content matrix (now, or when a lent device's pending
  // updates run): the content rectangle's projection, as for the camera-map correction.
  float rect[4];
  lw::ContentRectProjection(context, nullptr, contentMatrix, rect, w, h);
  for (int32_t i = 0; i < kBicubicSlots; ++i) contentJob.AddTexture();
  const auto slot = [&](BicubicSlot s) { return contentJob.Texture(s); };
  const bool filled =
      lw::FillCoordinateTexture(context, slot(kBicubicPointCoords), &point, w, h) == 1 &&
      lw::FillCoordinateTexture(context, slot(kBicubicCoords), &format, w, h) == 1 &&
      lw::CreateRenderTexture(context, &grey, kGammaTexels, 1, 1, slot(kBicubicGamma)) == 1 &&
      lw::FillGammaCurve(slot(kBicubicGamma), contentGamma) == 1 &&
      lw::CreateRenderTexture(context, &rgba, kGammaTexels, 1, 1, slot(kBicubicWeights)) == 1 &&
      lw::FillCubicWeights(slot(kBicubicWeights), kCubicB, kCubicC) == 1 &&
      lw::UploadImageToRenderTexture(slot(kBicubicMap), &map.desc, plane->data, context, &point,
                                     0.0f, 0, nullptr, 0.0f, 0) == 1 &&
      // The white blend before the canvas map.
      lw::FillSolidTexture(context, slot(kBicubicWhite), &rgba, w, h, 1, 1, 1, 1) == 1 &&
      lw::CreateRenderTexture(context, &target, w, h, 1, slot(kBicubicCanvas)) == 1 &&
      ApplyWarpGridToTexture(slot(kBicubicCanvas), &contentGridPending, &contentGrid, 0, 0, nullptr,
                             1) == 1;
  if (!filled) return 0;
  // The program reads the calibration's map from slot 5 and the canvas map from slot 6, the
  // textures the pending updates of a direct render fill; the coordinate textures of slots 1
  // and 2 would leave every pixel without content.
  contentJob.flags |= kBicubicOwnMaps;
  return lw::BuildQuadVertexBuffer(&contentJob.vertexBuffer, &contentJob.vbDesc, &quad) == 1 ? 1
                                                                                             : 0;
}

int CLWIA_DxDisplay::RenderColourLayer(const lw::SLWImage* image, int32_t firstSlot) {
  lw::SLWDxRenderContext* context = Context();
  if (context == nullptr || firstSlot < 6 || contentJob.TextureCount() < firstSlot + 3 ||
      contentJob.vertexBuffer.glName == 0 || !EnsureShaders()) {
    return 0;
  }
  // One pass: kind over a kind-2 target borrowing slot `into`, textures lent from two slots.
  const auto pass = [&](int32_t into, int32_t kind, int32_t a, int32_t b, const float* factors,
                        int32_t factorCount, const float* passParams = nullptr) {
    lw::SLWRenderJob job;
    job.tKind = kind;
    job.vertexBuffer = contentJob.vertexBuffer;
    job.vbDesc = contentJob.vbDesc;
    std::memcpy(job.quadParams, contentJob.quadParams, sizeof(job.quadParams));
    lw::SLWRenderJob::ResetColorFactors(&job);
    std::copy(factors, factors + factorCount, &job.colorFactors.red);
    if (passParams != nullptr) std::memcpy(job.passParams, passParams, sizeof(job.passParams));
    lw::LendTexture(job.AddTexture(), contentJob.Texture(a));
    lw::LendTexture(job.AddTexture(), contentJob.Texture(b));
    const int drawn = lw::RenderJobIntoTexture(contentJob.Texture(into), &shaders, &job, nullptr);
    lw::ForgetLentTexture(job.Texture(0));
    lw::ForgetLentTexture(job.Texture(1));
    job.vertexBuffer = {};  // the content job's
    return drawn == 1;
  };
  const int32_t own = firstSlot, layer = firstSlot + 1, mapped = firstSlot + 2;
  float gain = 0.0f;
  std::memcpy(&gain, &contentJob.passParams[1], sizeof gain);
  const float clear[2] = {3.0f, 0.0f};
  if (!pass(3, 19, 1, layer, clear, 2)) return 0;
  if (image != nullptr) {
    const lw::SLWImageBuffer* plane = lw::SLWImage::GetFirstPlane(image);
    lw::SLWTextureDesc desc;
    desc.Reset();
    if (plane == nullptr || plane->data == nullptr || image->desc.tImage > 17 ||
        lw::SLWTextureDesc::Describe(0, &desc, image->desc.tImage, context->vendorClass, 0, nullptr,
                                     image->desc.tImage) != 1 ||
        lw::UploadImageToRenderTexture(contentJob.Texture(2), &image->desc, plane->data, context,
                                       &desc, 0.0f, 0, nullptr, 0.0f, 0) != 1) {
      return 0;
    }
    const float defaults[1] = {1.0f};
    const float four[1] = {4.0f};
    const float sum[2] = {2.0f, gain};
    return pass(layer, 17, 2, mapped, defaults, 0) && pass(4, 21, layer, mapped, defaults, 0) &&
                   pass(layer, 19, own, 4, four, 1) && pass(1, 19, 3, layer, sum, 2)
               ? 1
               : 0;
  }
  // Without an image the layer is emptied and the sum taken again without it.
  const float empty[1] = {0.0f};
  const float restore[3] = {1.0f, 0.0f, gain};
  const float emptyParams[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  return pass(layer, 19, 1, layer, empty, 1, emptyParams) && pass(1, 19, 3, layer, restore, 3) ? 1
                                                                                               : 0;
}

}  // namespace LWRunTimeEnvironement
