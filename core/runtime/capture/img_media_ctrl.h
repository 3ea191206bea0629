#pragma once
// The image media-control record: how one input that a session or the presenter shows (a
// capture device, an image file, a playlist control item) is described to the rest of the core
// and to the front end: a fixed header, then the capture modes, capture-card inputs and
// parameter-set names the input offers.
#include <cstddef>
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/runtime/capture/capture_card_settings.h"
#include "core/runtime/capture/capture_device_info.h"

namespace lw {

struct SLWImgMediaCtrlHeader {
  int32_t kind;  // 1 image file, 2 capture device, 5 playlist control item, 0 cleared
  int32_t subKind;
  char label[128];
  int32_t stateA;
  int32_t stateB;  // what the input offers
  int32_t reserved1, reserved2;
  int32_t width;
  int32_t height;
  double values[6];
  int32_t itemId;       // -1 none
  int32_t currentMode;  // index in modes, -1 none
  int32_t reserved3;
  char currentSetName[72];
  int32_t flag;

  // stateB 5 for mode 2, else 4; 1.
  int SetMediaStateB(int32_t mode);
};
static_assert(sizeof(SLWImgMediaCtrlHeader) == 296);

// The header of a playlist control item (kind 5, label "Control") or of an image file (kind 1,
// label "Image File"), as the file loader publishes its current entry: states by mode (2 gives
// (2, 5), 4 for an image file (4, 1), else (1, 4)), sizes below 0 as 0, values 0, 1, 0, 0, 0, 0.
// The arrays are not touched. 1.
int FillControlItemMediaCtrl(SLWImgMediaCtrlHeader* header, int32_t subKind, int32_t width,
                             int32_t height, int32_t itemId, int32_t mode);
int FillImageFileMediaCtrl(SLWImgMediaCtrlHeader* header, int32_t mode, int32_t itemId,
                           int32_t width, int32_t height);
static_assert(offsetof(SLWImgMediaCtrlHeader, values) == 160);
static_assert(offsetof(SLWImgMediaCtrlHeader, itemId) == 208);

// One input of a capture card, as the capture-card input describes it (952 bytes).
struct SLWCaptureInputEntry {
  int32_t input;  // the card's input it describes; 0 when the entry is not set up
  int32_t reserved0;
  // The input's signal as the card reports it: words 0, 1 and 3 are the entry's signal values
  // 1 to 3, word kSignalFormatWord its image format code.
  int32_t signal[30];
  int32_t reserved1[2];
  SLWVRGBParams controlStates[4];

  static constexpr int kSignalFormatWord = 8;
  // All 952 bytes 0.
  static void Clear(SLWCaptureInputEntry* entry);
};
static_assert(sizeof(SLWCaptureInputEntry) == 952);
using SLWCardInputEntry = SLWCaptureInputEntry;

struct SLWSetName {
  char name[72];
};

struct SLWImgMediaCtrl {
  SLWImgMediaCtrlHeader header;
  int32_t headerSize = 296;
  SLWArray<SLWCaptureMode> modes;
  SLWArray<SLWCardInputEntry> inputs;
  SLWArray<SLWSetName> setNames;

  // Header cleared (itemId and currentMode -1), the arrays empty with room for 5.
  SLWImgMediaCtrl();
  ~SLWImgMediaCtrl() { Release(); }
  SLWImgMediaCtrl(const SLWImgMediaCtrl&) = delete;
  SLWImgMediaCtrl& operator=(const SLWImgMediaCtrl&) = delete;

  // Header zero with itemId and currentMode -1.
  void ClearHeader();
  // Array counts 0 (storage kept), header cleared.
  void Clear();
  // Frees the arrays' storage, then clears the header.
  void Release();
  // A null source clears (1); otherwise the three arrays, then the header. 0 when an array copy
  // fails (another element size, no memory): the record is then released.
  int Assign(const SLWImgMediaCtrl* source);
  // The header first, then the three arrays; 1 when all three copies succeed (no clean-up).
  int CopyFrom(const SLWImgMediaCtrl& source);
};

}  // namespace lw
