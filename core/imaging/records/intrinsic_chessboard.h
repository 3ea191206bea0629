#pragma once
// Lens intrinsics (focal lengths, principal point, three radial and two tangential distortion
// coefficients) by the chessboard calibration of the vision library: the display shows boards
// that a calibrated camera sees (projector intrinsics), or photographs of boards are read from
// files (camera intrinsics); both fill the views of an intrinsic calibration record.
#include <cstdint>

#include "core/imaging/records/intrinsic_calib_record.h"
#include "core/runtime/base/array.h"
#include "core/runtime/records/shared_record_helpers.h"

namespace lw {

struct SLWUMA_GUICtrlData;

inline constexpr int32_t kIntrinsicResultCtrlType = 48;
inline constexpr int32_t kIntrinsicSetupsCtrlType = 46;

struct SLWCalibSetContent;

// One display of a calibration set as the front end edits its intrinsics (704 bytes).
struct SLWIntrinsicDisplayEntry {
  int32_t fFlags;  // 0x1 the set-up was changed, 0x2 a second change flag passed through
  int32_t displayId;
  char16_t displayName[128];
  char coreName[72];
  SLWIntrinsicCalibSetup setup;
  SLWUMA_PerspViewProjectPoseParam pose;
};
static_assert(sizeof(SLWIntrinsicDisplayEntry) == 704);

// Clears the record, then sets it up for boards of w x h pixels in the bright grey level: the
// pattern image, the board sizes 5, 7, 9, a margin of a tenth of the shorter side (at least
// 20) and the camera pose. 1; 0 refused (an unusable pose or pose without calculation values,
// a size or the bright value 0); -1 no memory.
int SetupIntrinsicCalib(SLWIntrinsicCalibRecord* record, const SLWPoseRecord* pose, int32_t w,
                        int32_t h, uint8_t bright);

// Draws the board of the current size into the pattern image (top-left square black) and lays
// its inner corners out as the expected corners. 1; 0 nothing drawn; -1 no memory.
int DrawIntrinsicChessboard(SLWIntrinsicCalibRecord* record);

// Looks for a board of n1 x n2 squares of size s in an image file and appends the view (corners
// at their board coordinates). With a prefix the annotated picture is saved as prefix + parent
// folder + "-" + file name. 1 found; 0 not found, another size than the first view's, or
// refused; -1 the file does not load or no memory.
int DetectChessboardInFile(const char* prefix, float s, SLWIntrinsicCalibRecord* record,
                           const char* path, int32_t n1, int32_t n2);

// Calibrates from all views. 1 with the result and its RMS error; 0 nothing to calibrate;
// -1 no memory or the calibration fails (the previous result kept).
int CalibrateIntrinsics(SLWIntrinsicCalibRecord* record);

// The result for the front end (type 48): state, view count, the set-up from the result and the
// error. 1; 0 for a missing block, init buffer or another type.
int IntrinsicResultToCtrlData(SLWUMA_GUICtrlData* block, const SLWIntrinsicCalibRecord* record,
                              int32_t state);

// The set's displays for the front end (type 46): one entry per display with the set-up of its
// stored intrinsics and its pose; the count in the init buffer. 1; 0 for a missing block or
// init buffer; -1 another type or no memory.
int IntrinsicSetupsToCtrlData(SLWUMA_GUICtrlData* block, const SLWCalibSetContent* content);

// The front end's changed entries into the list: an entry of the same id and core name takes
// the flags and, when the set-up was changed, the set-up; any other is appended. changed counts
// them. 1; 0 for missing buffers or another type; -1 no memory.
int CtrlDataToIntrinsicSetups(const SLWUMA_GUICtrlData* block, int32_t* changed,
                              SLWArray<SLWIntrinsicDisplayEntry>* list);

}  // namespace lw
