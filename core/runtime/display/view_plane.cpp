/*
 * Fills a parameter block with defaults and turns its four plane words into a corner plus extents.
 * Both functions reach the floats through ViewWord, so word numbers, not array indices, appear
 * here.
 */
#include "core/runtime/display/view_plane.h"

#include <cstring>

namespace lw {

int InitViewPlaneParams(SLWDxRenderState* block) {
  if (block == nullptr) return 0;
  std::memset(block, 0, sizeof(*block));
  block->iPlaneFlag = 0;
  ViewWord(*block, kViewScaleWordA) = 1.0f;
  ViewWord(*block, kViewScaleWordB) = 1.0f;
  ViewWord(*block, kViewPlaneX0Word) = -0.5f;
  ViewWord(*block, kViewPlaneX1Word) = 0.5f;
  ViewWord(*block, kViewPlaneY0Word) = -0.5f;
  ViewWord(*block, kViewPlaneY1Word) = 0.5f;
  ViewWord(*block, kViewNearWord) = -0.01f;
  ViewWord(*block, kViewFarWord) = 0.01f;
  return 1;
}

int ViewPlaneToRect(SLWViewRect* rect, const SLWDxRenderState* block) {
  // Returns before any write, so a refused call leaves the caller's rectangle as it was.
  if (rect == nullptr || block == nullptr || block->iPlaneFlag != 0) return 0;
  const float x0 = ViewWord(*block, kViewPlaneX0Word);
  const float x1 = ViewWord(*block, kViewPlaneX1Word);
  const float y0 = ViewWord(*block, kViewPlaneY0Word);
  const float y1 = ViewWord(*block, kViewPlaneY1Word);
  rect->x = x0;
  rect->y = y1;
  rect->width = x1 - x0;
  rect->height = y1 - y0;
  constexpr float kMinExtent = 0.0000001f;
  // A reversed plane gives a negative extent and a NaN compares false, so both answer 0.
  return rect->width > kMinExtent && rect->height > kMinExtent ? 1 : 0;
}

}  // namespace lw
