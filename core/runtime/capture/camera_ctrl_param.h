#pragma once
// The command record for an input (a capture device or a file medium): select a capture mode,
// apply a parameter set, seek, change a value. It travels between agents as a whole copy.
#include <cstddef>
#include <cstdint>

#include "core/runtime/capture/capture_card_settings.h"

namespace lw {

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
  SLWVRGBParams ctrlState;  // capture-card settings
  int32_t value20;
  char setName[72];

  SLWCameraCtrlParam() { Reset(); }
  // The empty form: every byte zero, then targetId and formatIndex -1.
  void Reset();
};
static_assert(offsetof(SLWCameraCtrlParam, formatIndex) == 32);

}  // namespace lw
