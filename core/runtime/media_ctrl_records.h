#pragma once
// The image media-control record (what an input is, its state and size, the capture modes and
// parameter sets it offers) and the command record for an input. Both travel between agents as
// whole copies.
#include <cstddef>
#include <cstdint>

#include "core/runtime/array.h"
#include "core/runtime/capture_device_info.h"
#include "core/runtime/element_policies.h"

namespace lw {

// The fixed header of SLWImgMediaCtrl (296 bytes).
struct SLWImgMediaCtrlHeader {
  int32_t kind;  // 1 image file, 2 capture device, 5 playlist control item, 0 cleared
  int32_t subKind;
  char label[128];
  int32_t stateA;
  int32_t stateB;
  int32_t reserved1, reserved2;
  int32_t width;
  int32_t height;
  double values[6];
  int32_t itemId;       // -1 none
  int32_t currentMode;  // -1 none
  int32_t reserved3;
  char currentSetName[72];
  int32_t flag;

  // Zero with itemId and currentMode -1.
  void Clear();
};
static_assert(sizeof(SLWImgMediaCtrlHeader) == 296);
static_assert(offsetof(SLWImgMediaCtrlHeader, values) == 160);

// One input entry of a capture card's input list (952 bytes, kept as it stands).
struct SLWMediaInputEntry {
  uint8_t bytes[952];
};
// One parameter-set name.
struct SLWMediaSetName {
  char name[72];
};

using SLWCaptureModeArray =
    SLWArray<SLWCaptureMode, ElementsInitializedBy<SLWCaptureMode, &SLWCaptureMode::Clear>>;
using SLWMediaInputArray = SLWArray<SLWMediaInputEntry, DefaultElements<SLWMediaInputEntry>>;
using SLWMediaSetNameArray = SLWArray<SLWMediaSetName, DefaultElements<SLWMediaSetName>>;

struct SLWImgMediaCtrl {
  SLWImgMediaCtrlHeader header;
  int32_t headerSize = static_cast<int32_t>(sizeof(SLWImgMediaCtrlHeader));
  SLWCaptureModeArray modes;
  SLWMediaInputArray inputs;
  SLWMediaSetNameArray setNames;

  // Header cleared, the three arrays empty with room for 5.
  SLWImgMediaCtrl();
  SLWImgMediaCtrl(const SLWImgMediaCtrl&) = delete;
  SLWImgMediaCtrl& operator=(const SLWImgMediaCtrl&) = delete;

  // Array counts 0 (storage kept), header cleared.
  void Clear();
  // Array storage freed, header cleared.
  void Release();
  // A null source clears (1). Otherwise the three arrays, then the header; when an array
  // cannot be copied the record is released and 0 returned.
  static int Assign(SLWImgMediaCtrl* destination, const SLWImgMediaCtrl* source);
  // Header, then the three arrays; 1 when all copies succeed (no clean-up on failure), 0 also
  // for a null argument.
  static int CopyFrom(SLWImgMediaCtrl* destination, const SLWImgMediaCtrl* source);
};

// One command for an input.
struct SLWCameraCtrlParam {
  int32_t code;
  int32_t targetId;
  double value1;
  double value2;
  double value3;
  int32_t formatIndex;
  int32_t value19;
  int32_t argument;
  uint8_t ctrlState[204];  // capture-card settings
  int32_t value20;
  char setName[72];

  SLWCameraCtrlParam() { Reset(); }
  // The empty form: every byte zero, then targetId and formatIndex -1.
  void Reset();
};
static_assert(offsetof(SLWCameraCtrlParam, formatIndex) == 32);

}  // namespace lw
