#pragma once
// The check of a camera calibration against the photographs it came from: per photograph its
// pose from the detected corners, the board projected through it, the detected corners
// undistorted, straight lines through their rows and columns, and a check picture of it all.
#include <string>
#include <vector>

#include "core/api/exports/camera_intrinsics.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/runtime/base/list.h"

namespace lw {

// One accepted photograph: its view and where it lies.
struct SLWCheckedView {
  const SLWWarpGrid* view;
  std::string path;         // the photograph
  std::string pictureName;  // subfolder + "-" + file name
};

// The figures over every view that a pose could be found for; with a folder (not empty) each
// check picture is saved there as folder + "_" + pictureName.
SLWIntrinsicCheck CheckIntrinsics(const SLWIntrinsicParameter& result,
                                  const std::vector<SLWCheckedView>& views,
                                  const std::string& pictureFolder);

}  // namespace lw
