// The output's reactions that re-render parts of its correction job: a new content grid drawn
// into the job's canvas map (or the plain job's mesh), new colour maps and curve drawn into its
// colour-correction image, and the per-display adjustment entries (brightness, colour-map mask).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/imaging/records/calib_records.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_texture_upload.h"
#include "core/runtime/records/runtime_option_values.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kKindCamera = 4;
constexpr int32_t kKindWarp = 5;
constexpr int32_t kKindGammaContent = 12;
constexpr int32_t kKindReduced = 13;
constexpr int32_t kKindPlainColoured = 14;
constexpr int32_t kReducedWarpSlot = 2;  // the reduced job's warp map, drawn from the grid
constexpr int32_t kColourImageSlot = 8;
constexpr int32_t kColourSourceSlot = 10;
constexpr int32_t kKindAdjustmentImage = 3;  // the first job showing an entry's colour-map image
constexpr float kTakeOver = 1e-7f;

}  // namespace

int CLWIA_DxDisplay::ApplyContentGrid(const lw::SLWWarpGrid& grid) {
  lw::SLWWarpGrid previous;
  if (lw::SLWWarpGrid::CopyFrom(&previous, &contentGrid) != 1 ||
      lw::SLWWarpGrid::CopyFrom(&contentGrid, &grid) != 1) {
    return 0;
  }
  int applied = 1;
  if (Context() != nullptr && contentJob.tKind == kKindCamera) {
    applied =
        ApplyWarpGridToTexture(lw::SLWRenderJob::SecondMapTexture(&contentJob), &contentGridPending,
                               &contentGrid, std::max(selectedContent, 0), 0, nullptr, 1);
  } else if (Context() != nullptr && contentJob.tKind == kKindGammaContent) {
    // The gamma-content job draws over the content mesh, which follows the grid.
    const int32_t width = bOwnWindow != 0 ? window.wClient : deviceInfo.rDimW;
    const int32_t height = bOwnWindow != 0 ? window.hClient : deviceInfo.rDimH;
    const lw::SLWQuadTexCoords quad = lw::ContentQuadTexCoords(kKindGammaContent, width, height);
    applied = BuildContentMesh(&contentJob, &contentGrid, width, height, &quad, 0, 0);
  } else if (Context() != nullptr && contentJob.tKind == kKindReduced) {
    applied = ApplyWarpGridToTexture(contentJob.Texture(kReducedWarpSlot), &contentGridPending,
                                     &contentGrid, 0, 0, nullptr, 1);
  } else if (Context() != nullptr && contentJob.tKind == kKindPlainColoured) {
    const int32_t width = bOwnWindow != 0 ? window.wClient : deviceInfo.rDimW;
    const int32_t height = bOwnWindow != 0 ? window.hClient : deviceInfo.rDimH;
    applied = BuildContentMesh(&contentJob, &contentGrid, width, height, nullptr, 0, 0);
  }
  if (applied == 1) return 1;
  // The grid the job cannot take: the previous one is put back and drawn again.
  lw::SLWWarpGrid::CopyFrom(&contentGrid, &previous);
  if (contentJob.tKind == kKindCamera) {
    ApplyWarpGridToTexture(lw::SLWRenderJob::SecondMapTexture(&contentJob), &contentGridPending,
                           &contentGrid, std::max(selectedContent, 0), 0, nullptr, 1);
  }
  return 0;
}

int CLWIA_DxDisplay::RerenderColourImage() {
  if (contentJob.tKind != kKindCamera || calibCopy == nullptr) return 0;
  return RenderColourCurveImage(contentJob.Texture(kColourImageSlot),
                                contentJob.Texture(kColourSourceSlot), contentGeometry, &contentJob,
                                1) == 1
             ? 1
             : 0;
}

int CLWIA_DxDisplay::ApplyColourMaps(const lw::SLWImage& maps) {
  lw::SLWCalibDisplayNode* node = calibCopy != nullptr ? calibCopy->ScatterCalib.head : nullptr;
  if (contentJob.tKind != kKindCamera || node == nullptr || Context() == nullptr ||
      lw::SLWImage::PlaneCount(&maps) < 2 || contentJob.Texture(kColourImageSlot) == nullptr ||
      contentJob.Texture(kColourSourceSlot) == nullptr) {
    return 0;
  }
  if (lw::CopyImage(&maps, &node->calibBMP) != 1) return 0;
  return RerenderColourImage();
}

void CLWIA_DxDisplay::ApplyCorrectionEntries(CLWInterOb* link, int32_t* frameWanted) {
  lw::SLWMaskLayerList* entries = nullptr;
  if (link->Read(kChannelCorrectionEntriesAddress, &entries) != 1 || entries == nullptr) return;
  const int32_t displayId = lw::ViewDisplayId(view());
  lw::SLWMaskLayer* entry = entries->head;
  while (entry != nullptr && entry->displayId != displayId) entry = entry->next;
  if (entry == nullptr || entry->changeBits == 0) return;
  const bool corrected = contentJob.tKind == kKindCamera || contentJob.tKind == kKindWarp;
  if ((entry->changeBits & lw::kLayerChangedColor) != 0 && corrected &&
      lw::GlobalRuntimeOptions.bUseMeasuredBright != 0) {
    bool changed = false;
    for (int i = 0; i < 4; ++i) {
      // The three colours are factors of 0..1; a value that is no number counts as 0.
      float v = entry->color[i];
      if (i < 3) v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
      if (std::fabs(v - contentJob.finalScale[i]) > kTakeOver) {
        contentJob.finalScale[i] = v;
        changed = true;
      }
    }
    if (changed && windowState.bContinuousRefresh != 0) *frameWanted = 1;
  }
  if ((entry->changeBits & lw::kLayerChangedMask) != 0 && Context() != nullptr) {
    PrepareColourMapMask(&entry->mask);
    RerenderColourImage();
    *frameWanted = 1;
  }
  if ((entry->changeBits & lw::kLayerChangedValue) != 0 && Context() != nullptr) {
    // The entry's value switches its caption: its core name over its display description.
    entry->changeBits &= ~lw::kLayerChangedValue;
    const std::string core(entry->coreName, strnlen(entry->coreName, sizeof(entry->coreName)));
    if (entry->value != 0 && BuildCaption(core.c_str(), entry->descStr) == 1) {
      bOverlayInUse = 1;
    } else {
      lw::SLWRenderJob::Clear(&overlayJob);
      bOverlayInUse = 0;
    }
    *frameWanted = 1;
  }
  if ((entry->changeBits & lw::kLayerChangedImage) != 0 && Context() != nullptr) {
    ApplyAdjustmentImage(entry->image);
    *frameWanted = 1;
  }
  entry->changeBits = 0;
}

int CLWIA_DxDisplay::ApplyAdjustmentImage(const lw::SLWImage& image) {
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetFirstPlane(&image);
  if (plane != nullptr && plane->data != nullptr && image.desc.Width > 0 && image.desc.Height > 0) {
    // The image takes the first job's place; content uploads wait until it is dropped.
    if (firstJob.tKind != kKindAdjustmentImage) lw::SLWRenderJob::Clear(&firstJob);
    if (lw::UploadImageRegionToJob(&image, Context(), &firstJob, &image.desc, nullptr, 0.0f, 0,
                                   nullptr, 0.0f, 0) != 1) {
      lw::SLWRenderJob::Clear(&firstJob);
      return 0;
    }
    firstJob.tKind = kKindAdjustmentImage;
    bContentThroughSlot = 0;  // the frames draw the image, not a source's slot
    return 1;
  }
  // An entry without an image drops the one shown; the next content frame takes the job again.
  if (firstJob.tKind != kKindAdjustmentImage) return 0;
  lw::SLWRenderJob::Clear(&firstJob);
  return 1;
}

}  // namespace LWRunTimeEnvironement
