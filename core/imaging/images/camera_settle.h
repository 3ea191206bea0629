#pragma once
// The camera settle check of the measuring steps: after a camera with automatic white balance
// or exposure sees a new picture, frames are compared until two in a row differ by no more than
// a tolerance for the settle time, or until the time-out.
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

struct SLWCameraSettleParam {
  float tolerance = 7.0f / 255.0f;  // mean absolute difference of two frames, 0..1
  int32_t settleMs = 2500;
  int32_t timeoutMs = 35000;
};

struct SLWCameraSettle {
  SLWImage planes;  // three 8-bit grey planes of the camera size
  SLWCameraSettleParam param;
  int32_t bArmed = 0;
  int32_t qFrames = 0;
  uint32_t settleDue = 0;
  uint32_t timeoutDue = 0;

  // Lays out the planes at the camera's size and arms the check. 1; 0 an invalid descriptor;
  // -1 the planes could not be made.
  static int Start(const SLWImageDesc* camera, SLWCameraSettle* record,
                   const SLWCameraSettleParam& param);
  // One frame: -1 when not armed, for a frame of another size or a conversion error; the first
  // frame starts both deadlines (0); later ones are compared with the one before, a difference
  // above the tolerance restarting the settle deadline; 1 once either deadline passed, else 0.
  static int Check(SLWCameraSettle* record, const uint8_t* frame, const SLWImageDesc* frameDesc);
};

}  // namespace lw
