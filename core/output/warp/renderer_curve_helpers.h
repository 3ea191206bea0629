#pragma once
// Small helpers of the renderer's tessellation: edge curves evaluated at a parameter, lines
// made from a rectangle's corners, pixel centres projected through a cell's 3 x 3 map, the
// reuse test of a render-to-surface target, and the two shader constants that turn a canvas
// position into a content texture coordinate.
#include <cstdint>

#include "core/output/render/shader_set.h"
#include "core/output/warp/warp_edge_curve.h"

namespace lw {

// The region curve of the renderer is the mesh's edge curve; its parameter is the same table
// entry.
using SLWCurve2D = SLWEdgeCurve;

// A rectangle by its start and end corners.
struct SLWCurveRect {
  SLWCurvePoint start;
  SLWCurvePoint end;
};

// Where the content sits on a display's canvas: the region (left, top, right, bottom, canvas
// coordinates), the content's span and the part of it cut away, a scale factor and three offset
// pairs, each pair x then y.
struct SLWContentTexPlacement {
  float region[4];
  float span[2];
  float spanCut[2];
  float scale[2];
  float offsets[3][2];
};

// A point (kind 1) or line (kind 2) at the parameter (its t in either form). 1; 0 for other
// kinds.
int EvalCurvePoint(const SLWCurve2D* curve, SLWCurvePoint* out, const SLWCurveParam* param);
// Points, lines and cubics at a power-form parameter. 1; 0 for other kinds.
int EvalCurvePolynomial(const SLWCurve2D* curve, const SLWCurveParam* param, SLWCurvePoint* out);
// The curve becomes the line from the rectangle's start corner to its end corner. 1.
int SetCurveLine(SLWCurve2D* curve, const SLWCurveRect* rect);
// The centre of pixel (x, y), upwards, through the map: 1; 0 when the divisor is exactly 0
// (out then holds the undivided X and Y).
int ProjectPixelCenter(const SLWCellHomography* map, float x, float y, SLWCurvePoint* out);
// 1 when format, width and height agree, else 0.
int IsSameSurfaceFormatAndSize(const SLWSurfaceDesc* a, const SLWSurfaceDesc* b);
// vDimCnt and vRelTexPos of the shaders' (p - vRelTexPos.xy) x vDimCnt.xy + vRelTexPos.zw. 1; 0
// for a missing argument.
int ComputeContentTexMapping(const SLWContentTexPlacement* placement, float* vDimCnt,
                             float* vRelTexPos);

}  // namespace lw
