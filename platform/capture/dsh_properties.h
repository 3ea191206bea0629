#pragma once
// A capture device's properties under the platform's numbering: the video-processing
// properties 0..9 (brightness, contrast, hue, saturation, sharpness, gamma, colour enable,
// white balance, backlight compensation, gain), the camera controls 0..6 (pan, tilt, roll, zoom,
// exposure, iris, focus) and the video-control flip bits, each on the device's V4L2 control and
// its automatic companion. Flags: 1 automatic, 2 manual. Exposure is held in the platform's unit
// (log2 seconds) and converted here, and only here, to V4L2's 100 microseconds. Colour enable,
// roll and the trigger bits have no V4L2 control and are never available.
#include <cstdint>

#include "platform/capture/capture_device.h"
#include "platform/os/com.h"

namespace lwos::capture {

inline constexpr HRESULT kPropInvalidArg = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT kPropUnsupported = static_cast<HRESULT>(0x80070490);
inline constexpr HRESULT kPropFailed = static_cast<HRESULT>(0x80004005);

inline constexpr int32_t kPropFlagAuto = 1;
inline constexpr int32_t kPropFlagManual = 2;
// Video-control mode bits.
inline constexpr int32_t kVideoFlipHorizontal = 0x1;
inline constexpr int32_t kVideoFlipVertical = 0x2;

enum class PropGroup { kProcAmp, kCameraControl };

struct PropRange {
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t step = 1;
  int32_t defaultValue = 0;
  int32_t capsFlags = 0;
};

// S_OK with the range; kPropUnsupported when the device lacks the control.
HRESULT GetPropRange(const CaptureDevice& device, PropGroup group, int32_t property,
                     PropRange* range);
HRESULT GetProp(const CaptureDevice& device, PropGroup group, int32_t property, int32_t* value,
                int32_t* flags);
// Flags 1 switch the companion to automatic (the value is then left alone), 2 to manual with
// the value. kPropInvalidArg for a value outside the range.
HRESULT SetProp(CaptureDevice& device, PropGroup group, int32_t property, int32_t value,
                int32_t flags);

// The flip bits the device can set, and those that are on.
HRESULT GetVideoControlCaps(const CaptureDevice& device, int32_t* caps);
HRESULT GetVideoControlMode(const CaptureDevice& device, int32_t* mode);
HRESULT SetVideoControlMode(CaptureDevice& device, int32_t mode);

}  // namespace lwos::capture
