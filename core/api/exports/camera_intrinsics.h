#pragma once
// A camera's intrinsic parameters computed from a folder of chessboard photographs, stored for
// that camera in the device list and checked against the photographs; and the list of devices
// whose intrinsics are known.
#include <cstddef>
#include <cstdint>

#include "core/api/lw_api.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/pose_record.h"
#include "core/runtime/records/session_records.h"

namespace lw {

// The result of LWCalculateCameraIntrinsics (176 bytes).
struct SLWUMA_IntrinsicPrjCalibInfoInit {
  int32_t iWord0;
  int32_t qViews;  // photographs used
  // The ranges at their defaults; their last 44 bytes hold the result as SLWIntrinsicParameter.
  SLWAdjustRanges ranges;
  int32_t reserved;
  double backProjectionError;  // the calibration's RMS re-projection error
  double reprojectionRms;      // undistorted corners against the projected board
  double reprojectionMax;
  double detectedGridRms;  // undistorted corners against their fitted row and column lines
  double detectedGridMax;
  double projectedGridRms;  // projected board points against their fitted lines
  double projectedGridMax;
};
static_assert(sizeof(SLWUMA_IntrinsicPrjCalibInfoInit) == 176);
static_assert(offsetof(SLWUMA_IntrinsicPrjCalibInfoInit, ranges) == 8);
static_assert(offsetof(SLWUMA_IntrinsicPrjCalibInfoInit, backProjectionError) == 120);
static_assert(sizeof(SLWAdjustRanges) - 44 == 64);

// The result inside the ranges record.
SLWIntrinsicParameter* IntrinsicsOf(SLWUMA_IntrinsicPrjCalibInfoInit* info);

inline constexpr ELWUMA_GUICtrlTyp kCtrlIntrinsicSurvey = 63;

// The six quality figures of a calibration, from its views checked against their photographs.
struct SLWIntrinsicCheck {
  double reprojectionRms = 0, reprojectionMax = 0;
  double detectedGridRms = 0, detectedGridMax = 0;
  double projectedGridRms = 0, projectedGridMax = 0;
};

// The calculations run on their callers' threads and end with the core: StopCameraIntrinsics
// makes those running stop before their next photograph and waits until all of them have
// returned (the stopped ones with -2 and 12), and refuses every later one the same way until
// AllowCameraIntrinsics (at the next start).
void StopCameraIntrinsics();
void AllowCameraIntrinsics();

}  // namespace lw

// folder: the camera's folder (its name is the camera's device name) with one subfolder
// "RxC_S" per chessboard set. 1 with 0; -2 with 12, 17 (the lock's result) or 107 (no usable
// photograph, or the calibration failed).
LW_API int LWCalculateCameraIntrinsics(const char16_t* folder,
                                       lw::SLWUMA_IntrinsicPrjCalibInfoInit& info, int* err,
                                       uint32_t timeout);
// The cameras, then the displays, with intrinsics of exactly width x height (both at least 1),
// else all of them, as 148-byte device references in a type-63 block. 1; -2 with 43 or the
// list copies' errors, the block freed.
LW_API int LWGetIntrinsicParamSurvey(lw::SLWUMA_GUICtrlData& block, int32_t width, int32_t height,
                                     int* err, uint32_t timeout);
