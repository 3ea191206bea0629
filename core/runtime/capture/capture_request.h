#pragma once
// What a step asks of an image-source agent: the camera and the desktop grab read the capture
// flag and compare it with their current capture state.
#include <cstdint>

namespace lw {

struct SLWCaptureRequest {
  int64_t iWords[2] = {};
  int32_t bCapture = 0;  // 0: no capture wanted

  void Clear() { *this = SLWCaptureRequest{}; }
};

}  // namespace lw
