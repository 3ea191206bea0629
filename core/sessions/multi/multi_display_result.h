#pragma once
// Two parts of a measured display's result in the multi-projector session: the camera image of
// its stored record reduced as the calibration-set options ask, and a finished compound's
// results copied into the other stored compounds of the same displays. (The display's cache
// file is the temporary display record, SLWDisplayCalibTemp.)
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/manual_compound.h"
#include "core/imaging/records/transfer_records.h"
#include "core/runtime/capture/capture_device_info.h"
#include "core/runtime/records/calib_session_records.h"
#include "core/runtime/records/manual_mp_records.h"

namespace LWRunTimeEnvironement {

// The camera image of a stored record as the option fReducedCalibSet asks: bit 0 frees it; bit
// 1 shrinks it by the largest whole factor that keeps it at least the minimum size (400 x 300
// when not given; ScaleImageForTransport). 1 done (or nothing asked), -1 no memory.
int ReduceRecordCameraImage(lw::SLWCalibData* record, uint32_t reducedCalibSet, int32_t minWidth,
                            int32_t minHeight);

// What a display's new stored record keeps besides its measured maps.
struct SLWDisplayRecordParts {
  // The threshold control the measurement ran with (null: none read) and the method whose
  // pattern values go with it.
  const lw::SLWThresholdCtrl* threshold = nullptr;
  const lw::SLWMethDesc* method = nullptr;
  // The camera's capture record.
  const lw::SLWCaptureDeviceInfo* capture = nullptr;
  // The mask of the display's earlier record, when it holds mask data (it outlives a new
  // calibration); else the mask is cleared to the display's size.
  const lw::SLWMask* keptMask = nullptr;
  // Without one, the mask of the display's stencil entry when it holds a bitmap (the mask drawn
  // before the measurement).
  const lw::SLWMask* stencilMask = nullptr;
  // fReducedCalibSet and the smallest image a reduction keeps (a remote origin keeps it whole).
  uint32_t reducedCalibSet = 0;
  int32_t minWidth = 0;
  int32_t minHeight = 0;
};

// True when the mask holds data of its own: a bitmap or definitions that it received.
bool MaskHasData(const lw::SLWMask& mask);

// The pattern block of the camera mask (the threshold's line width, the method's area size,
// padding and crop), the capture record, the mask and the reduced camera image into the
// record. 1, or -1 when memory runs out.
int AddDisplayRecordParts(lw::SLWCalibData* record, const SLWDisplayRecordParts& parts);

// The display's measured result into the cache file "<prefix><index>.tmp", written whole or not
// at all; once written, the record remembers the file's name and lets go of its maps (the
// post-process reads them back). 1 cached; 0 when nothing is asked (no prefix) or the file
// cannot be written: the maps then stay in memory.
int CacheDisplayResult(lw::SLWDisplayCalibTemp* result, const char* prefix, int32_t index);
// A result whose maps went to its cache file takes them back. 1 when the maps are there (kept or
// read back); 0 when they are neither (no file, or a short one: the result then holds none).
int ReloadDisplayResult(lw::SLWDisplayCalibTemp* result);

// Copies the compound compoundID's display calibrations (images, colour parameters, time) into
// every other stored compound of the same displays (matched by the part of the display name
// after its last blank and the device record), then its own. Under the store's exclusive hold.
// 1 ran; 0 when the compound is not found (or the store cannot be held).
int CloneResultsIntoSets(CLWAgent* agent, CLWDataSet* store, uint32_t timeout, int32_t compoundID);

}  // namespace LWRunTimeEnvironement
