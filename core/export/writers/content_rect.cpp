/*
 * Derives one content size from the displays' warp maps and then places single displays in it.
 * ComputeExportContentRect has to run first: it clamps the maps in place, leaves the final bounds
 * in each usable display's validBounds and fills the content record. ExportRegionOf reads both
 * results, so a display that was skipped for lack of a usable map has no bounds from here to be
 * placed by.
 */
#include "core/export/writers/content_rect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <opencv2/core.hpp>

#include "core/export/writers/export_files.h"
#include "core/export/writers/warp_blend_file.h"
#include "core/imaging/analysis/point_map_filters.h"
#include "core/imaging/images/point_maps.h"

namespace lw {
namespace {

// The content extent a display of size pixels implies when its valid points span span of the
// content; the largest int when the span is too small to tell.
int32_t ImpliedExtent(int32_t size, float span) {
  // The negated test also catches NaN. The largest int is neutral in the caller's std::min, so
  // such a display does not limit the content size.
  if (!(span > 1e-7f)) return std::numeric_limits<int32_t>::max();
  const double extent = static_cast<double>(size) / span;
  // Tested before the cast, because converting a double beyond the int range is undefined. In the
  // normal case 1920 pixels over a span of 0.5 give 3840.
  if (extent >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(extent);
}

}  // namespace

void ComputeExportContentRect(SLWExportCalib* calib, SLWExportContentRect* content) {
  *content = SLWExportContentRect{};
  std::vector<SLWExportDisplay*> usable;
  for (SLWExportDisplay* d = calib->displays.head; d != nullptr; d = d->next) {
    if (HasUsableWarpMap(&d->images[kExportMapImage])) usable.push_back(d);
  }
  // Each display's bounds and clamp touch only its own map: the displays run side by side.
  cv::parallel_for_(cv::Range(0, static_cast<int>(usable.size())), [&](const cv::Range& range) {
    for (int i = range.start; i < range.end; ++i) {
      SLWImage* image = &usable[i]->images[kExportMapImage];
      const SLWImageDesc& desc = image->desc;
      uint8_t* const* rows = SLWImage::GetPlane(image, kExportWarpPlane)->rows;
      float bounds[4];
      GetMapValidBounds(&desc, rows, bounds, 0, 0);
      int64_t moved = 0;
      // The tolerance is three average column steps: a span of 0.5 over 1920 pixels gives about
      // 0.00078. It comes from the horizontal span alone.
      ClampMapOutliers(image, 3.0f * (bounds[2] - bounds[0]) / static_cast<float>(desc.Width),
                       &moved);
      // Bounds of a map the clamp left alone are the bounds it had.
      if (moved != 0) GetMapValidBounds(&desc, rows, bounds, 0, 0);
      std::copy(bounds, bounds + 4, usable[i]->validBounds);
    }
  });
  int32_t keptWidth = std::numeric_limits<int32_t>::max();
  int32_t keptHeight = std::numeric_limits<int32_t>::max();
  // Runs after the parallel part has ended, since the minima and the union are shared by the
  // displays.
  for (const SLWExportDisplay* d : usable) {
    const SLWImageDesc& desc = d->images[kExportMapImage].desc;
    const float* bounds = d->validBounds;
    keptWidth = std::min(keptWidth, ImpliedExtent(desc.Width, bounds[2] - bounds[0]));
    keptHeight = std::min(keptHeight, ImpliedExtent(desc.Height, bounds[3] - bounds[1]));
    const SLWDeviceInfo& info = d->compound.PrjInfo;
    const int32_t rect[4] = {info.rDimX, info.rDimY, info.rDimX + info.rDimW,
                             info.rDimY + info.rDimH};
    int32_t* u = content->unionRect;
    // The first rectangle replaces the zeros; merging with them would pull the union to the
    // desktop origin.
    if (content->displays == 0) {
      std::copy(rect, rect + 4, u);
    } else {
      u[0] = std::min(u[0], rect[0]);
      u[1] = std::min(u[1], rect[1]);
      u[2] = std::max(u[2], rect[2]);
      u[3] = std::max(u[3], rect[3]);
    }
    ++content->displays;
  }
  // With no usable display the minima are still the largest int but the union is empty, so the
  // size becomes 0 x 0.
  content->width = std::min(keptWidth, UnionWidth(*content));
  content->height = std::min(keptHeight, UnionHeight(*content));
}

int32_t UnionWidth(const SLWExportContentRect& content) {
  return content.unionRect[2] - content.unionRect[0];
}

int32_t UnionHeight(const SLWExportContentRect& content) {
  return content.unionRect[3] - content.unionRect[1];
}

SLWExportRegion ExportRegionOf(const SLWExportDisplay* display, const SLWExportContentRect& content,
                               bool virtualRect) {
  SLWExportRegion region;
  const SLWImageDesc& desc = display->images[kExportMapImage].desc;
  region.rect[2] = desc.Width;
  region.rect[3] = desc.Height;
  // An empty content size would be a divisor below; the defaults (0, 0, 1, 1) stand instead, with
  // the map's own size.
  if (!virtualRect || content.width < 1 || content.height < 1) return region;
  PlaceRegionRect(display->validBounds, desc.Width, desc.Height, content.width, content.height,
                  region.rect);
  const float w = static_cast<float>(content.width), h = static_cast<float>(content.height);
  // Pixels become fractions of the content: a map 1920 wide in a content of 3840 has xSize 0.5.
  region.x = static_cast<float>(region.rect[0]) / w;
  region.y = static_cast<float>(region.rect[1]) / h;
  region.xSize = static_cast<float>(desc.Width) / w;
  region.ySize = static_cast<float>(desc.Height) / h;
  return region;
}

}  // namespace lw
