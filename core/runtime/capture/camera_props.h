#pragma once
// A camera's current property values and ranges as last read from the device: the ten
// video-processing properties, the seven camera-control properties (each indexed by its property
// number) and the video-control mode and capability bits of the capture pin.
#include <cstdint>

namespace lw {

inline constexpr int kCameraProcAmpCount = 10;
inline constexpr int kCameraCamCtrlCount = 7;

// Current flags after normalising: 2 manual, 1 automatic.
inline constexpr int32_t kCameraPropAuto = 1;
inline constexpr int32_t kCameraPropManual = 2;

struct SLWCameraPropEntry {
  int32_t available;  // 1 when the range and the value were read
  int32_t property;   // the property number
  int32_t value;
  int32_t minimum;
  int32_t maximum;
  int32_t step;
  int32_t defaultValue;
  int32_t capsFlags;     // which of automatic (1) and manual (2) the property offers
  int32_t currentFlags;  // normalised: 2 manual, else 1 automatic
};
static_assert(sizeof(SLWCameraPropEntry) == 36);

struct SLWCameraProps {
  int32_t filled = 0;
  SLWCameraPropEntry procAmp[kCameraProcAmpCount] = {};
  SLWCameraPropEntry camCtrl[kCameraCamCtrlCount] = {};
  int32_t videoMode = 0;
  int32_t videoCaps = 0;

  void Clear() { *this = SLWCameraProps{}; }
};
static_assert(sizeof(SLWCameraProps) == 624);

// The flags as they are kept after a read: 2 when the manual bit is set, else 1 when the
// automatic bit is, else unchanged.
inline int32_t NormalisedPropFlags(int32_t flags) {
  if ((flags & kCameraPropManual) != 0) return kCameraPropManual;
  if ((flags & kCameraPropAuto) != 0) return kCameraPropAuto;
  return flags;
}

}  // namespace lw
