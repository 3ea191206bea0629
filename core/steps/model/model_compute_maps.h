#pragma once
// The numbers and the resampling of the 3D-model computation: how far a display's rendering of
// the model reaches beyond its edges (its view margins), how many rows of a display go into one
// sub-mesh, the step of the progress per display, and the resampling of a rendering into the
// display's own pixels through the display's displacement map.
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/runtime/records/pose_record.h"

namespace LWRunTimeEnvironement {

// Errors of the resampling: inputs missing or margins below 0; a map too small or not three
// floats a pixel.
inline constexpr int kErrResampleInputs = 5;
inline constexpr int kErrResampleMap = 13;

// A stored view margin m as the rendering's margin: min(ceil(m) + minExpand, maxExpand), in single
// precision (with the default expansion 1 and 1 every margin above -1 becomes 1).
float ModelViewMargin(float stored, float minExpand, float maxExpand);

// Rows of a display width pixels wide (so width + 1 mesh columns) in one sub-mesh band:
// max(2 (width + 1), maxVertices) / (width + 1). Consecutive bands share a row.
int32_t SubMeshBandRows(int32_t width, int32_t maxVertices);

// The progress step of a computation over n displays: maximum / (n (n + 2) + 1); 0 for a
// maximum of 0 or less.
int32_t ModelProgressIncrement(int32_t maximum, int32_t displays);

// Resamples plane b of the rendering K (float pixels) into plane a of D (float pixels, D's size):
// each pixel (x, y) whose displacement (dx, dy, v) in M has v above 0.5 samples K bilinearly at
// (x + e0 + dx, y + e1 + dy), the displacement shortened where the point would leave K (first
// along x, then along y), where the mask L (8-bit, K's size, above 128 inside; another mask is
// not used) allows; D takes the sample's first channels. Pixels without a valid displacement, or
// whose sample the mask refuses, become 0. 1; -1 with kErrResampleInputs for a missing plane or
// a margin below 0, with kErrResampleMap for a map smaller than D or without three float
// channels.
int ResampleThroughDisplacement(lw::SLWImage* D, int32_t a, const lw::SLWImage& K, int32_t b,
                                const lw::SLWImage& M, const lw::SLWImage* L, float e0, float e1,
                                int* error);

// The texture-coordinate map T (S's size, three floats a pixel) of a display from its resampled
// rendering S: without observer S holds content coordinates (u, v, validity) and every valid
// pixel (validity above 0.5) becomes (u, v, 1); with an observer S holds model positions
// (X, Y, Z, validity) and every valid one becomes where the observer sees it, ((X' + 1) / 2,
// (1 - Y') / 2, 1) with (X', Y') its view-projection (PoseToViewProjMatrix). Other pixels are
// zeros. 1; -1 with kErrResampleInputs for a missing or too narrow S (3 floats, 4 with an
// observer), an observer pose that is not usable, or when T cannot be made.
int BuildTextureCoordinateMap(const lw::SLWImage& S, const lw::SLWPoseRecord* observer,
                              lw::SLWImage* T, int* error);

// The interactive update's texture-coordinate map in the rendering's layout (four floats a
// pixel): every pixel of plane `plane` of K whose validity (third value) is above 0.5 gives
// (u, v, 1, 0), the others zeros. False when K has no such plane of four floats or T cannot be
// made.
bool BuildInteractiveTextureMap(const lw::SLWImage& K, int32_t plane, lw::SLWImage* T);

}  // namespace LWRunTimeEnvironement
