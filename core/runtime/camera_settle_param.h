#pragma once
// How long a step waits for the camera's automatic white balance to settle: until two frames in
// a row differ by no more than the tolerance for the settle time, or at most the time-out.
#include <cstdint>

namespace lw {

struct SLWCameraSettleParam {
  float tolerance = 7.0f / 255.0f;  // mean absolute difference, a fraction of full scale
  int32_t settleMs = 2500;
  int32_t timeoutMs = 35000;

  void SetDefaults() { *this = SLWCameraSettleParam{}; }
};
static_assert(sizeof(SLWCameraSettleParam) == 12);

}  // namespace lw
