#pragma once
// The pose pass of a measured compound: when the method asks for poses, each display's pose and
// intrinsics are estimated from its measured map through the camera's known pose (the screen is
// the plane z = 0 of the camera pose's world), stored in the core's device parameters, and the
// display's stored record takes its displacement image (how far each of its pixels lands from
// the pinhole projection of that pose; or the display's own displacement files when it names
// them). With survey files the pass leaves its tables, pose and intrinsic files, the pose-match
// report and the displacement difference picture in the data exchange folder.
#include <cstdint>
#include <string>
#include <vector>

#include "core/api/startup/frontend_object.h"
#include "core/formats/device_param_lists.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/records/option_records.h"
#include "core/runtime/records/pose_record.h"

namespace LWRunTimeEnvironement {

// One display of the pass: its measured display-side map (per display pixel the camera position
// it lights, as fractions of the camera image, and its validity) and its stored single-display
// record, which takes the displacement image (a display without a record is passed over).
struct SLWPosePassDisplay {
  const lw::SLWImage* displayMap = nullptr;
  lw::SLWCalibData* record = nullptr;
};

struct SLWPosePassRequest {
  lw::SLWPoseRecord camera{};  // the camera's pose for the camera image's size
  std::string cameraName;      // as the report names it
  // The data exchange folder when survey files are to be written; empty: none.
  std::string surveyFolder;
  lw::SLWPoseFileParam poseFile;
  uint64_t timeStamp = 0;
  uint32_t timeout = 5000;
};

// The camera's pose for an image of width x height from the front-end object's device
// parameters, looked up by the capture record's parameter-set name, else by the camera's name.
// 1 with a usable pose; 0 (pose cleared) otherwise.
int CameraPoseForImage(lw::SLWFrontendObject* frontend, const char* parameterSetName,
                       const lw::SLWDeviceInfo& camera, int32_t width, int32_t height,
                       lw::SLWPoseRecord* pose, uint32_t timeout);

// The name a display's device parameters are kept under (core/formats/device_param_lists.h).
using lw::DisplayParameterName;

// The pass over every display, in order. 1 when each display with a record passed; -1 with
// error 13 (no front-end object, an unusable camera pose, a display without a name), 43 (its
// displacement image cannot be made), 5 (the pose cannot be estimated: fewer than 4 valid
// samples) or 37 (its new intrinsics or pose cannot be stored), at the first display that
// failed; the displays before it keep what they got. A survey file that cannot be written, or
// displacement files that do not read, change nothing else.
int RunPosePass(lw::SLWFrontendObject* frontend, const SLWPosePassRequest& request,
                const std::vector<SLWPosePassDisplay>& displays, int* error);

}  // namespace LWRunTimeEnvironement
