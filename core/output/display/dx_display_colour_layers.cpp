// The colour-layer set-up (content job kind 16): one layer per display node of the calibration,
// each fed by the content-board slot of its display; the sum of the nodes' first colour maps
// gives the job its brightness and the size of its shared slots.
#include <algorithm>
#include <cstring>

#include <opencv2/core.hpp>

#include "core/imaging/images/image_statistics.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/maps/correction_cpu_maps.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_texture_upload.h"

namespace LWRunTimeEnvironement {

namespace {

// The shared slots before the layers' three each.
enum SharedSlot : int32_t {
  kLayerContent,
  kLayerSum,
  kLayerImage,
  kLayerSumScratch,
  kLayerReduced,
  kLayerReadBack,
  kLayerShared
};

// The first colour maps of every node summed value by value into *sum (one plane, the first
// node's description), *largest its largest value on the 0..1 scale of the brightness
// statistics. False when a node has no first plane of the first one's layout.
bool SumFirstColourMaps(const lw::SLWCalibDisplayNodeList& nodes, lw::SLWImage* sum,
                        float* largest) {
  const lw::SLWCalibDisplayNode* first = nodes.head;
  lw::SLWImageDesc desc = first->calibBMP.desc;
  desc.tDesired = 1;
  if (lw::SLWImage::Create(sum, &desc, 1) != 1) return false;
  cv::Mat total = lw::PlaneMat(sum, 0);
  if (total.empty()) return false;
  for (const lw::SLWCalibDisplayNode* node = first; node != nullptr; node = node->next) {
    const cv::Mat map = lw::PlaneMat(&node->calibBMP, 0);
    if (map.empty() || map.size() != total.size() || map.type() != total.type()) return false;
    cv::add(total, map, total);  // 8-bit maps saturate
  }
  double high = 0.0;
  cv::minMaxLoc(total.reshape(1), nullptr, &high);
  *largest = static_cast<float>(total.depth() == CV_8U ? high / 255.0 : high);
  return true;
}

void PassParam(lw::SLWRenderJob* job, int32_t i, float value) {
  std::memcpy(&job->passParams[i], &value, sizeof value);
}

// The two ramp parameter sets of a node: the first two entries of its scatter data (a mode word
// and six values each); missing entries are zero.
struct RampParams {
  int32_t mode[2] = {0, 0};
  float values[2][6] = {};
};

RampParams RampParamsOf(const lw::SLWCalibDisplayNode& node) {
  RampParams ramp;
  const lw::SLWScatterPointArray& points = node.scatterCalib.points;
  for (int32_t i = 0; i < 2 && i < points.count; ++i) {
    const lw::SLWScatterPoint& p = points.data[i];
    ramp.mode[i] = p.id;
    for (int32_t k = 0; k < 3; ++k) {
      ramp.values[i][k] = static_cast<float>(p.a[k]);
      ramp.values[i][3 + k] = static_cast<float>(p.b[k]);
    }
  }
  return ramp;
}

}  // namespace

int CLWIA_DxDisplay::BuildColourLayers(const lw::SLWCalibData* calib) {
  lw::SLWDxRenderContext* context = Context();
  if (context == nullptr || calib == nullptr || calib->ScatterCalib.head == nullptr ||
      context->texFmtFloat32.bValid == 0) {
    return 0;
  }
  const int32_t width = bOwnWindow != 0 ? window.wClient : deviceInfo.rDimW;
  const int32_t height = bOwnWindow != 0 ? window.hClient : deviceInfo.rDimH;
  const lw::SLWImageDesc& mapDesc = calib->PrjBmp.desc;
  if (mapDesc.Width != width || mapDesc.Height != height) return 0;
  lw::SLWImage sum;
  float largest = 0.0f;
  if (!SumFirstColourMaps(calib->ScatterCalib, &sum, &largest)) return 0;
  lw::SLWBrightnessStats* stats = nullptr;
  uint32_t statsSize = 0;
  const int measured =
      lw::ComputeBrightnessStats(&stats, &statsSize, lw::SLWImage::GetFirstPlane(&sum), &sum.desc);
  const float mean = measured == 1 && stats != nullptr ? stats->fMean : 0.0f;
  std::free(stats);
  if (measured != 1) return 0;
  const int32_t sumW = sum.desc.Width, sumH = sum.desc.Height;
  int32_t reducedW = sumW, reducedH = sumH;
  if (lw::LimitImageArea(&reducedW, &reducedH) != 1) return 0;

  lw::SLWRenderJob::Clear(&contentJob);
  contentJob.tKind = kContentKindColourLayers;
  contentJob.tSubMode = calib->MethDesc.tCorrColor;
  contentJob.tMode = calib->MethDesc.tCorrGeom;
  lw::SLWRenderJob::SetColorFactors(&calib->colorAdjustment, &contentJob);
  PassParam(&contentJob, 0, mean);
  PassParam(&contentJob, 1, std::min(largest, 1.0f));
  const lw::SLWQuadTexCoords quad{
      0, 1, static_cast<float>(mapDesc.Width), static_cast<float>(mapDesc.Height), 1.0f, 1.0f};
  std::memcpy(contentJob.quadParams, &quad, sizeof(contentJob.quadParams));
  const int32_t layers = calib->ScatterCalib.count;
  for (int32_t i = 0; i < kLayerShared + 3 * layers; ++i) contentJob.AddTexture();
  if (colourLayerIds.Resize(layers) != 1 ||
      lw::BuildQuadVertexBuffer(&contentJob.vertexBuffer, &contentJob.vbDesc, &quad) != 1) {
    return 0;
  }

  // D: 32-bit RGBA in the default pool; its system-memory twin for the read-back slot.
  lw::SLWTextureDesc rgba;
  rgba.Reset();
  if (lw::SLWTextureDesc::Describe(0, &rgba, lw::LW_PF_BGRA32, context->vendorClass, 0, nullptr,
                                   lw::LW_PF_BGRA32) != 1) {
    return 0;
  }
  rgba.pool = lw::kPoolDefault;
  lw::SLWTextureDesc readBack = rgba;
  readBack.pool = lw::kPoolSystemMemory;
  lw::SLWTextureDesc target = context->texFmtFloat32;
  target.pool = lw::kPoolDefault;
  target.usage |= lw::kUsageRenderTarget;
  const auto slot = [&](int32_t i) { return contentJob.Texture(i); };
  if (lw::CreateRenderTexture(context, &rgba, sumW, sumH, 1, slot(kLayerSum)) != 1 ||
      lw::CreateRenderTexture(context, &rgba, sumW, sumH, 0, slot(kLayerSumScratch)) != 1 ||
      lw::CreateRenderTexture(context, &rgba, reducedW, reducedH, 0, slot(kLayerReduced)) != 1 ||
      lw::CreateRenderTexture(context, &readBack, sumW, sumH, 0, slot(kLayerReadBack)) != 1) {
    return 0;
  }
  int32_t i = 0;
  for (const lw::SLWCalibDisplayNode* node = calib->ScatterCalib.head; node != nullptr;
       node = node->next, ++i) {
    const lw::SLWImageBuffer* map = lw::SLWImage::GetFirstPlane(&node->calibBMP);
    if (lw::SLWImage::PlaneCount(&node->calibBMP) < 2 || map == nullptr || map->data == nullptr) {
      return 0;
    }
    const int32_t own = kLayerShared + 3 * i;
    lw::SLWColorFactors factors = calib->colorAdjustment;
    factors.primRed = node->primColor[0];
    factors.primGreen = node->primColor[1];
    factors.primBlue = node->primColor[2];
    const RampParams ramp = RampParamsOf(*node);
    if (lw::UploadImageToRenderTexture(slot(own), &node->calibBMP.desc, map->data, context, &rgba,
                                       0.0f, 0, nullptr, 0.0f, 0) != 1 ||
        lw::CreateRenderTexture(context, &rgba, sumW, sumH, 1, slot(own + 1)) != 1 ||
        lw::CreateRenderTexture(context, &target, sumW, sumH, 0, slot(own + 2)) != 1 ||
        DrawRampPass(&contentJob, &ramp.mode[0], ramp.values[0], &ramp.mode[1], ramp.values[1],
                     &factors, slot(own + 2)) != 1) {
      return 0;
    }
    // The layer follows the board slot its display publishes under its display id.
    colourLayerIds.data[i] = node->srcPrjInfo.resID;
  }
  return 1;
}

}  // namespace LWRunTimeEnvironement
