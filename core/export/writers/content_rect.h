#pragma once
// The content rectangle that the MPCDI, text-grid and mesh exports share: the content size the
// displays' warp maps imply (each display's pixels over the part of the content its valid
// points cover; the smallest over the displays), limited by the union of the displays' desktop
// rectangles; and each display's region in that content.
#include <cstdint>

#include "core/imaging/records/export_calib.h"

namespace lw {

struct SLWExportContentRect {
  int32_t width = 0;  // content width in pixels
  int32_t height = 0;
  int32_t unionRect[4] = {0, 0, 0, 0};  // left, top, right, bottom of the desktop rectangles
  int32_t displays = 0;                 // displays with a usable warp map
};

// A display's region in the content: its rectangle in content pixels and its place relative to
// the content (x, y, xSize, ySize).
struct SLWExportRegion {
  int32_t rect[4] = {0, 0, 0, 0};
  float x = 0.0f, y = 0.0f, xSize = 1.0f, ySize = 1.0f;
};

// For every display with a usable warp map: its valid bounds, its outliers clamped with the
// tolerance 3 x (right - left) / width, its bounds taken again and stored in the display; the
// content size is the smallest that any display implies, at most the union's size. The warp
// maps change in place (the clamp).
void ComputeExportContentRect(SLWExportCalib* calib, SLWExportContentRect* content);

// Width and height of the union of the desktop rectangles.
int32_t UnionWidth(const SLWExportContentRect& content);
int32_t UnionHeight(const SLWExportContentRect& content);

// With virtualRect the display's region placed at the centre of its valid bounds; without it
// the whole content (0, 0, 1, 1) and the display's own size.
SLWExportRegion ExportRegionOf(const SLWExportDisplay* display, const SLWExportContentRect& content,
                               bool virtualRect);

}  // namespace lw
