#pragma once
// Compact descriptions of a display's point map for the export and the display output: a coarse
// grid of control points telling which projector pixel shows evenly spaced content positions,
// the pixel window a display occupies, where a map has valid points and how densely, and the
// text dump of a displacement map the sessions write for inspection.
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/imaging/images/map_coverage.h"
#include "core/runtime/base/array.h"

namespace lw {

// One entry per map column of AnalyzeMapCoverage.
struct SLWMapColumnStats {
  int32_t count;  // valid points of the column
  int32_t reserved0;
  int32_t firstRow;
  float firstX, firstY;
  int32_t reserved1;
  int32_t lastRow;
  float lastX, lastY;
};

// Fills the columns x rows grid of {column, row, valid} (row by row) with the projector pixel
// that shows each control point's content position inside the window (cw x ch at cx, cy, in
// content fractions) of the point map's plane 0 (x, y, validity, ...). 1 when the evening
// passes estimated every control point; 0 otherwise or for bad input.
int MapToControlGrid(const SLWImage* map, float* grid, int32_t columns, int32_t rows, float cw,
                     float ch, float cx, float cy);

// The ww x wh pixel window centred on the normalised rectangle (left, top, right, bottom) of an
// iw x ih image, moved inside it; out is x0, y0, x1, y1. Always 1.
int CenterWindowInRect(const float* rect, int32_t* out, int32_t ww, int32_t wh, int32_t iw,
                       int32_t ih);

// The x (coordinateX) or y coordinates of a displacement map (float offsets in pixels, channel
// 2 the validity) as normalised text, "-1" where a point is not valid. 1 written; 0 for bad
// input or a file that cannot be written (nothing is left half written).
int WriteMapCoordinateText(const char* fileName, const SLWImage* map, int coordinateX);

// Where a point map (pixel format 6 or 7) has valid points and how densely; columnStats (may
// be null) gets one entry per column. 1 when the result is valid; 0 otherwise.
int AnalyzeMapCoverage(SLWArray<SLWMapColumnStats>* columnStats, int32_t format,
                       SLWMapCoverage* result, int32_t columns, int32_t rows, int32_t rowStride,
                       const void* data, const uint64_t* pair);

}  // namespace lw
