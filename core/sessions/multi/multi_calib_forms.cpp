// The forms a display's result takes in the multi-projector session besides the plain camera
// geometry: the scaled form (geometry over the dot grid, the method kinds of fExtCalib 0x4 and
// 0x8000), whose homography comes from the grid and whose mask-side and scaled maps go with the
// result to the compound, and the smoothing form, whose displacement field is smoothed over the
// pattern's line width before it is stored.
#include "core/imaging/analysis/compound_blend_weights.h"
#include "core/imaging/analysis/point_map_filters.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/runtime/records/calib_session_records.h"
#include "core/runtime/records/option_records.h"
#include "core/sessions/multi/multi_calib_session.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kCameraGeometry = 2;
constexpr uint32_t kExtScaledKinds = 0x8004;
constexpr uint32_t kExtSmoothing = 0x4000;
// The image slots of the measurement: the dot grid (the mask-side map) and the scaled map.
constexpr int32_t kMaskSideSlot = 5;
constexpr int32_t kScaledMapSlot = 7;
// The line width in the threshold control.
constexpr int kLineWidthWord = 3;
// The result's images for them.
constexpr int kResultScaled = 2;
constexpr int kResultMaskSide = 3;

}  // namespace

bool CLWSA_MultiCalib::ScaledForm() const {
  return methDesc.tCorrGeom == kCameraGeometry && (methDesc.fExtCalib & kExtScaledKinds) != 0;
}

bool CLWSA_MultiCalib::SmoothingForm() const {
  return methDesc.tCorrGeom == kCameraGeometry && !ScaledForm() && geomParam.bExtLoD0Hyp != 0 &&
         (methDesc.fExtCalib & kExtSmoothing) != 0;
}

int CLWSA_MultiCalib::RefineDisplacementField(lw::SLWImage* work) {
  if (!SmoothingForm()) return 1;
  // The line width the threshold found for this display; the option's when it found none.
  int32_t lineWidth = lw::GlobalMultiPrjCalibOptions.defThresholdLineWidth;
  lw::SLWThresholdCtrl threshold;
  if (linkOwnDs != nullptr && linkOwnDs->Read(kChannelThresholdCtrl, &threshold) == 1 &&
      threshold.settings[kLineWidthWord] >= 1) {
    lineWidth = threshold.settings[kLineWidthWord];
  }
  // A field that cannot be smoothed is stored as measured.
  lw::SmoothDisplacementField(work, 0, lineWidth);
  lw::ReportProgressStep(&progressStates);
  return 1;
}

int CLWSA_MultiCalib::KeepScaledFormMaps(lw::SLWDisplayCalibTemp* result) {
  // A map the geometry did not leave whole is not kept: the compound then goes without it.
  if (bScaledMeasurement != 0 &&
      CopyMeasuredPlane(kScaledMapSlot, 0, &result->images[kResultScaled], true) == 1) {
    result->partBits |= lw::kCalibTempImage3;
  }
  if (ScaledForm() &&
      CopyMeasuredPlane(kMaskSideSlot, 0, &result->images[kResultMaskSide], true) == 1) {
    result->partBits |= lw::kCalibTempImage4;
  }
  return 1;
}

}  // namespace LWRunTimeEnvironement
