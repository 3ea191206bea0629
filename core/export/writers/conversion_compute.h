#pragma once
// The per-display computations of the map conversions: a display's map through a content
// space's pose, the smoothing and the outlier removal of a map, and the manual warp grid of a
// map. Each works on one export display's map image; the conversion steps of the task agent
// call them, then post their own continuation and later write the maps back.
//
// Entries (the task agent's conversion steps call them; results 1 done, 0 or -1 refused with
// the error set as each says):
//   int ProjectMapThroughPose(SLWImage* image, int32_t targetPlane, const SLWPoseRecord* pose,
//                             int32_t sourcePlane, float sx, float ox, float sy, float oy,
//                             int32_t* error);
//   int SmoothExportMap(SLWImage* image, const SLWExportOpDef* task, int32_t* error);
//   int RemoveExportMapOutliers(SLWImage* image, const SLWExportOpDef* task, int32_t* error);
//   int BuildManualGridFromMap(const SLWImage* map, SLWWarpGrid* grid, float viewWidth,
//                              float viewHeight, int32_t rows, int32_t columns);
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/runtime/records/export_records.h"
#include "core/runtime/records/pose_record.h"

namespace lw {

// Error numbers of the computations.
inline constexpr int32_t kConversionErrorNothing = 1;
inline constexpr int32_t kConversionErrorPlanes = 13;
inline constexpr int32_t kConversionErrorImage = 40;
inline constexpr int32_t kConversionErrorMemory = 43;

// Smoothing kernels.
inline constexpr int32_t kSmoothCone = 0;
inline constexpr int32_t kSmoothGauss = 1;
inline constexpr int32_t kSmoothUniform = 2;

// For every pixel whose point in targetPlane is valid: the 3D point of sourcePlane through the
// pose's view-projection (homogeneous divide) to (X, Y), u = (X + 1) / 2 x sx + ox and
// v = (1 - Y) / 2 x sy + oy (a scale of 0 counts as 1); u or v outside 0..1 clears the target
// pixel, else u and v replace its x and y. 1, error 0; 0 with error 13 when a plane is missing
// or not filled, the image is not a float map of three or more channels or the pose unusable.
int ProjectMapThroughPose(SLWImage* image, int32_t targetPlane, const SLWPoseRecord* pose,
                          int32_t sourcePlane, float sx, float ox, float sy, float oy,
                          int32_t* error);

// Smooths the warp map (the plane tagged 1, pixel format 6, at least 2 x 2) with the kernel of
// radius r: every valid inner point takes the kernel-weighted means of x and y of the unsmoothed
// map over the largest window up to r that fits the map and holds only valid points, with
// validity 1 (a point whose window shrinks to nothing keeps its value). 1, error 0; 0 with error
// 13 (no such plane) or 40 (no work copy).
int SmoothPointMap(SLWImage* image, int32_t radius, int32_t kernel, int32_t* error);
// The task's parameters: r = vParam1_X (at least 1; 2 without a task), kernel vParam1_Y (0..2,
// else the cone).
int SmoothExportMap(SLWImage* image, const SLWExportOpDef* task, int32_t* error);

// Removes the outliers of the warp map (the plane tagged 1, pixel format 6, at least 2 x 2):
// a valid point outside the range of the clipped means of its four quadrant windows of radius
// r (in polar form with mode 1) is an outlier and takes the average of the plain means of the
// points of its four windows that are not outliers, when all four have such points. 1, error 0;
// 0 with error 13, 40 or 43 (no memory for the windows).
int RemovePointMapOutliers(SLWImage* image, int32_t radius, int32_t mode, int32_t* error);
// The task's parameters: r = vParam1_X (at least 1; 8 without a task), mode vParam1_Y (1 polar,
// anything else 0).
int RemoveExportMapOutliers(SLWImage* image, const SLWExportOpDef* task, int32_t* error);

// A regular warp grid of rows x columns points from a point map (float, three or more channels,
// at least 2 x 2): point (i, j) samples the nearest map pixel; a valid one gives the position
// (s / (2 viewWidth) + x - 0.5, 0.5 - y - t / (2 viewHeight), 0) and the texture (s, t, 1) with
// s = j / (columns - 1), t = i / (rows - 1); an invalid one a reset point. Border points carry
// the edge flags (top 2, bottom 0x10, left 4, right 8). Interpolation 7, view ratio
// viewWidth / viewHeight, projector ratio of the map. 1; 0 for a bad map, fewer than 2 rows or
// columns or no memory.
int BuildManualGridFromMap(const SLWImage* map, SLWWarpGrid* grid, float viewWidth,
                           float viewHeight, int32_t rows, int32_t columns);

}  // namespace lw
