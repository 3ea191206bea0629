#pragma once
// Continuing a multi-projector calibration from a display compound already in the current
// calibration set: the method classes the session compares, the choice of the stored compound
// to continue from, its adoption (method, masks, camera image, 3D conversion, display list), and
// the displays' earlier maps taken as reference maps when the camera was changed.
#include <cstdint>
#include <vector>

#include "core/imaging/records/calib_records.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {

// Mode bits of the session that the choice updates: the front end follows, interactive.
inline constexpr uint32_t kModeFrontEndFollows = 0x1;
inline constexpr uint32_t kModeInteractive = 0x2;
inline constexpr uint32_t kModeInteractiveFull = 0x4;

// The class 0..10 of a calibration method.
int GetCalibMethodClass(uint32_t fExtCalib, int32_t tCorrGeom);

// The compound the session continues from, once adopted: the first part of its record with its
// masks, mapping points, camera image and 3D conversion (the session's previous calibration),
// its display list (node headers only) and its position in the set.
struct SLWContinuation {
  lw::SLWCalibData compound;
  lw::SLWCalibDisplayNodeList displays;
  int32_t position = -1;

  bool Adopted() const { return position >= 0; }
  void Clear();
};

// What the session asks for. Origin 3 (a process-interface task): the task names the wanted
// calibration by its creation time, or its entries for this core name the monitors, whose
// displays the caller resolves into taskDisplays; taskUsable is false without a usable task
// block. Otherwise the preselected display ids count (negative ones ignored); without any, the
// newest usable compound is taken.
struct SLWContinueRequest {
  int32_t origin = 1;
  bool taskUsable = false;
  bool taskHasTime = false;
  lwos::FILETIME taskTime{};
  std::vector<int32_t> taskDisplays;
  std::vector<int32_t> preselected;
};

// Chooses and adopts the stored compound of chain (the set's records, which the caller holds
// for reading) into continuation and updates the mode bits (unless interactive). 1 adopted;
// 0 with error 0 (nothing to adopt), 7 (no compound of the wanted displays), 13 (no usable task
// block) or 43 / 75 (the adoption failed).
int SelectStoredCompound(const lw::SLWCalibDataList* chain, const SLWContinueRequest& request,
                         uint32_t* modeBits, SLWContinuation* continuation, int* error);

// Takes the compound over into continuation. 1; 0 with error 5 (no record), 75 (a part could
// not be copied) or 43 (no memory), continuation then cleared.
int AdoptStoredCompound(const lw::SLWCalibData* compound, SLWContinuation* continuation,
                        int* error);

// One display of the session as the matching reads and fills it.
struct SLWReferenceTarget {
  int32_t displayId = -1;
  const char16_t* cameraName = nullptr;  // the camera description it is measured with
  lw::SLWImage referenceMap;             // the earlier projector map of the display
  bool hasReference = false;             // node flag 0x100
};

// For every target measured with the current camera: the display's stored single-display record
// measured with the stored camera at width x height, whose projector map becomes the target's
// reference map. 1 done; 0 when both names are equal or a display has no such record; -1 for
// bad arguments or a failed copy.
int MatchStoredDisplays(const lw::SLWCalibDataList* chain, const char16_t* currentCamera,
                        const char16_t* storedCamera, int32_t width, int32_t height,
                        std::vector<SLWReferenceTarget>* targets);

}  // namespace LWRunTimeEnvironement
