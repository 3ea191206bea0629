#pragma once
// Orientation of a flat surface patch as a projector sees it: the projector drew a small
// quadrilateral, the camera saw it; with the projector as a pinhole of fixed field of view and
// the camera quadrilateral (scaled to a plane of known size) as the patch's true shape, the
// depths along the four projector rays that reproduce that shape give the patch's unit normal
// in projector space (x right, y up, z along the projector's axis).
#include <cstdint>

namespace lw {

struct SLWGeometricCorrectionParam;
struct SLWImageBuffer;

// Quadrilaterals: four (u, v) corners normalised to 0..1 (u right, v down), in the order top
// left, top right, bottom left, bottom right; the diagonals are 0-3 and 1-2. prjAspect and
// camAspect are width / height of the projector and the camera. The field of view, near and far
// distances are the parameter record's fixed values (90 degrees, 1 and 100 by default). scratch
// is the caller's buffer, made into a 2 x 3 double matrix when it is not one.
//
// 1 with the unit normal written; 0 for degenerate input (an aspect, near or far at or below
// 1e-7, coincident corners, diagonals that do not cross inside, values that are not numbers) or
// no solution; -1 for a configuration whose distance equations have no real solution. The
// normal is written only on 1. A patch facing the projector squarely gives about (0, 0, 1).
int EstimateQuadPlaneNormal(const SLWGeometricCorrectionParam* param, SLWImageBuffer* scratch,
                            const float prjQuad[4][2], const float camQuad[4][2], float prjAspect,
                            float camAspect, float normal[3]);

}  // namespace lw
