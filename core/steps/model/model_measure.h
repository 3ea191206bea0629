#pragma once
// The computations of the 3D-model measurement: the marker grid a camera's measurement starts
// from (the front end's 3D markers laid out as handles over the camera image), the camera's pose
// from where the user placed the handles, and the check a pose passes before it is stored.
//
// A marker grid is a point list (topology 6) with one point per marker: the marker id in the
// edge-flag word, its normalised image position (origin at the image centre, x to the right, y
// up, the image spanning -0.5..0.5) as position and its 3D position as texture coordinate.
#include <cstdint>
#include <ctime>
#include <string>

#include "core/formats/marker_defs.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/runtime/records/pose_record.h"

namespace LWRunTimeEnvironement {

inline constexpr int32_t kGridTopoMarkers = 6;
// Too few markers or a degenerate aspect.
inline constexpr int kErrMeasureMarkers = 5;
// Too few points or no image size for a pose.
inline constexpr int kErrMeasurePoints = 13;
// No valid pose to store.
inline constexpr int kErrMeasureNoPose = 1;

// Lays out the markers of the definitions with ids firstId, firstId + 1, ... (up to count, ending
// at the first id not defined) row by row from the top over -0.4..0.4 of the image: columns the
// root of their number rounded up, rows as many as they fill. The grid (emptied first) takes rows,
// columns, the image aspect as display ratio, the view aspect as view ratio and topology 6. 1;
// -1 with kErrMeasureMarkers for fewer than 4 markers or an aspect not above 1e-7, with 43 when
// memory runs out.
int LayOutMarkerGrid(const lw::SLW3DMarkerArray& definitions, int32_t firstId, int32_t count,
                     double imageAspect, double viewAspect, lw::SLWWarpGrid* grid, int* error);

// The camera pose of a width x height image from the marker grid's points: their 3D positions
// and their handles' pixels ((x + 0.5) width, (0.5 - y) height), estimated with the intrinsics
// when they have a resolution. With a report path the estimation's report is written there on
// success. 1; -1 with kErrMeasurePoints for 3 points or fewer or no image size (nothing written),
// else with the estimation's error.
int ComputeMarkerPose(const lw::SLWWarpGrid& grid, int32_t width, int32_t height,
                      const lw::SLWIntrinsicParameter* intrinsics, const char* reportPath,
                      lw::SLWPoseRecord* pose, int* error);

// The snapshot's file name: folder + "View_[" + entry + "]_" and the local time as yymmdd_hhmmss,
// ".bmp".
std::string SnapshotFileName(const char* folder, const char* entry, const std::tm& local);
// The camera frame (laid out as desc) as a 24-bit picture with every marker of the grid drawn on
// it: a red cross with a black outline and "id: ( X, Y, Z)" beside it, kept inside the picture.
// Written whole to path or not at all. 1; 0 when the frame cannot be converted or the file not
// written.
int SaveMarkerSnapshot(const lw::SLWImageDesc& desc, const lw::SLWImageBuffer& frame,
                       const lw::SLWWarpGrid& grid, const char* path);

// The pose a still image is stored with: valid, the image's size, the eye at (0, 0, -100)
// looking along z, both device axes (0, 1, 0), the view size (1, 1); the other fields keep
// their values.
void SetStillImagePose(lw::SLWPoseRecord* pose, int32_t width, int32_t height);

// Whether a pose may be stored: valid, with a size and a view size (SLWPoseRecord::IsValid).
bool IsStorablePose(const lw::SLWPoseRecord& pose);

}  // namespace LWRunTimeEnvironement
