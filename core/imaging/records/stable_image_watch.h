#pragma once
// Waits for a settled camera picture: after a new pattern is shown, the projector's latency, the
// camera's auto exposure and its buffers take a few frames to follow. Each captured frame goes
// through Step, which answers "stable" once the mean absolute difference between consecutive
// frames has stayed at or below the threshold for the stable time (or the time-out has passed).
// The frames are compared as 8-bit grey copies held in one preallocated three-plane image.
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/imaging/images/image_statistics.h"
#include "core/runtime/frame/frame_clock.h"

namespace lw {

struct SLWStableImageWatch {
  int32_t active = 0;               // 1 once prepared
  int32_t firstFrame = 0;           // 1 until the first frame has been stored
  int32_t currentPlane = 0;         // plane 0 or 1 that receives the next frame
  uint32_t stableUntil = 0;         // tick count (ms) after which the picture counts as stable
  uint32_t deadline = 0;            // tick count after which the wait ends anyway
  float threshold = 0.0f;           // largest mean absolute difference (0..1) that counts as still
  int32_t stableTime = 0;           // ms the picture must stay still
  int32_t timeOut = 0;              // ms after which the wait ends
  SLWBrightnessStats statistics{};  // of the last difference plane
  int32_t reserved = 0;
  int32_t sizeWord = 52;
  SLWImage frames;  // two alternating grey frames and their difference

  SLWStableImageWatch() = default;
  SLWStableImageWatch(const SLWStableImageWatch&) = delete;
  SLWStableImageWatch& operator=(const SLWStableImageWatch&) = delete;

  // Threshold, stable time (ms) and time-out (ms), in this order.
  struct Params {
    float threshold;
    int32_t stableTime;
    int32_t timeOut;
  };

  // Lays the grey planes out for frames of desc's size. 1; 0 for an invalid descriptor; -1 when
  // the image cannot be created.
  static int Prepare(const SLWImageDesc* desc, SLWStableImageWatch* watch, const Params* params);
  // One captured frame laid out as desc: 1 stable (or timed out), 0 not yet, -1 error (not
  // prepared, no frame, another size, a failed conversion, difference or statistics).
  static int Step(const SLWImageDesc* desc, SLWStableImageWatch* watch, const void* frameBytes,
                  const FrameTimeSource& time = RealFrameTime());
  // Frees the image and zeroes the members (the size word stays).
  static void Clear(SLWStableImageWatch* watch);

 private:
  void ResetMembers();
};

}  // namespace lw
