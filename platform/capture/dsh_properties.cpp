/*
 * Translates property numbers into V4L2 controls through two constant tables and reads or writes
 * them on the device passed in; nothing is kept between calls. A table row names the control, its
 * automatic companion and whether the value needs the exposure conversion. Setting a property
 * first asks for its range, so both calls agree on what exists, what is in bounds and whether
 * automatic is offered. The flip functions work likewise from the capabilities, which they look up
 * anew on each call.
 */
#include "platform/capture/dsh_properties.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace lwos::capture {
namespace {

struct PropMap {
  uint32_t control;  // 0: none on V4L2
  // 0 when there is no companion; such a property is manual only.
  uint32_t autoControl;
  int32_t autoValue;  // the companion's value meaning automatic
  // Marks the row whose values are converted to log2 seconds and whose companion has more than one
  // automatic value.
  bool exposure;
};

// The index is the platform's property number, so rows without a control must stay in place:
// without the colour enable row, white balance would answer to 6 instead of 7.
constexpr PropMap kProcAmp[] = {
    {kCtrlBrightness, 0, 0, false},
    {kCtrlContrast, 0, 0, false},
    {kCtrlHue, kCtrlHueAuto, 1, false},
    {kCtrlSaturation, 0, 0, false},
    {kCtrlSharpness, 0, 0, false},
    {kCtrlGamma, 0, 0, false},
    {0, 0, 0, false},  // colour enable
    {kCtrlWhiteBalanceTemperature, kCtrlAutoWhiteBalance, 1, false},
    {kCtrlBacklightCompensation, 0, 0, false},
    {kCtrlGain, kCtrlGainAuto, 1, false},
};
// V4L2_EXPOSURE_AUTO (0) and V4L2_EXPOSURE_APERTURE_PRIORITY (3) leave the exposure to the
// camera; the manual value is kExposureManual.
constexpr int32_t kExposureAperturePriority = 3;
// Indexed by property number like kProcAmp; exposure is row 4.
constexpr PropMap kCameraControl[] = {
    {kCtrlPanAbsolute, 0, 0, false},
    {kCtrlTiltAbsolute, 0, 0, false},
    {0, 0, 0, false},  // roll
    {kCtrlZoomAbsolute, 0, 0, false},
    {kCtrlExposureAbsolute, kCtrlExposureAuto, kExposureAperturePriority, true},
    {kCtrlIrisAbsolute, 0, 0, false},
    {kCtrlFocusAbsolute, kCtrlFocusAuto, 1, false},
};

// The bounds 10 and 7 repeat the tables' row counts and must change with them. Null means a number
// outside the table, which callers report as an invalid argument, not as unsupported.
const PropMap* MapOf(PropGroup group, int32_t property) {
  if (group == PropGroup::kProcAmp) {
    return property >= 0 && property < 10 ? &kProcAmp[property] : nullptr;
  }
  return property >= 0 && property < 7 ? &kCameraControl[property] : nullptr;
}

std::optional<ControlInfo> FindControl(const std::vector<ControlInfo>& controls, uint32_t id) {
  // 0 marks an absent control or companion in the tables and must not be looked up as an id.
  if (id == 0) return std::nullopt;
  for (const ControlInfo& c : controls) {
    if (c.id == id) return c;
  }
  return std::nullopt;
}

// 100 microsecond units to log2 seconds and back, rounded to the nearest whole step.
int32_t ExposureToLog2(int32_t units) {
  // Raising units to at least 1 keeps the logarithm defined for zero and negative input. 156 units
  // are 0.0156 s, log2 -6.002, so -6.
  return static_cast<int32_t>(std::lround(std::log2(std::max(units, 1) * 1e-4)));
}
// Whole steps make the round trip inexact: 100 units become -7, which comes back as 78.
int32_t ExposureFromLog2(int32_t log2Seconds) {
  const double units = std::exp2(static_cast<double>(log2Seconds)) * 1e4;
  // The lower bound keeps very short times from becoming 0: -20 is 0.0095 units and yields 1. The
  // upper bound keeps the result within int32_t, which 18 would already exceed.
  return static_cast<int32_t>(std::clamp(std::lround(units), 1L, 2147483647L));
}

bool IsAuto(const PropMap& map, int32_t companionValue) {
  // The exposure's companion is automatic for every value but manual.
  if (map.exposure) return companionValue != kExposureManual;
  return companionValue == map.autoValue;
}

}  // namespace

HRESULT GetPropRange(const CaptureDevice& device, PropGroup group, int32_t property,
                     PropRange* range) {
  const PropMap* map = MapOf(group, property);
  if (map == nullptr || range == nullptr) return kPropInvalidArg;
  const std::vector<ControlInfo> controls = device.Controls();
  const std::optional<ControlInfo> control = FindControl(controls, map->control);
  // Covers both a row without a control and a control that this device does not list.
  if (!control) return kPropUnsupported;
  range->minimum = control->minimum;
  range->maximum = control->maximum;
  range->step = control->step;
  range->defaultValue = control->defaultValue;
  if (map->exposure) {
    range->minimum = ExposureToLog2(control->minimum);
    range->maximum = ExposureToLog2(control->maximum);
    // One step is a doubling of the exposure time, whatever the device's own step is.
    range->step = 1;
    range->defaultValue = ExposureToLog2(control->defaultValue);
  }
  range->capsFlags = kPropFlagManual;
  const std::optional<ControlInfo> companion = FindControl(controls, map->autoControl);
  // A companion with a single possible value cannot be switched, so automatic is not offered.
  if (companion && companion->minimum != companion->maximum) range->capsFlags |= kPropFlagAuto;
  return S_OK;
}

HRESULT GetProp(const CaptureDevice& device, PropGroup group, int32_t property, int32_t* value,
                int32_t* flags) {
  const PropMap* map = MapOf(group, property);
  if (map == nullptr || value == nullptr || flags == nullptr) return kPropInvalidArg;
  if (map->control == 0) return kPropUnsupported;
  int32_t raw = 0;
  const int32_t got = device.GetControl(map->control, &raw);
  // A bad argument from the device is taken to mean that it lacks the control; other errors count
  // as failures.
  if (got == kCaptureBadArgument) return kPropUnsupported;
  if (got != kCaptureOk) return kPropFailed;
  *value = map->exposure ? ExposureToLog2(raw) : raw;
  *flags = kPropFlagManual;
  int32_t companion = 0;
  // If the companion cannot be read, the property is reported as manual and the call still
  // succeeds.
  if (map->autoControl != 0 && device.GetControl(map->autoControl, &companion) == kCaptureOk &&
      IsAuto(*map, companion)) {
    *flags = kPropFlagAuto;
  }
  return S_OK;
}

HRESULT SetProp(CaptureDevice& device, PropGroup group, int32_t property, int32_t value,
                int32_t flags) {
  PropRange range;
  const HRESULT ranged = GetPropRange(device, group, property, &range);
  if (ranged != S_OK) return ranged;
  // Cannot be null here, since GetPropRange has already accepted the same group and number.
  const PropMap* map = MapOf(group, property);
  // The automatic bit wins when both are set, and value is then not even checked. Flags without
  // it, 0 included, take the manual path.
  if ((flags & kPropFlagAuto) != 0) {
    if ((range.capsFlags & kPropFlagAuto) == 0) return kPropInvalidArg;
    const int32_t automatic = map->exposure ? kExposureAperturePriority : map->autoValue;
    return device.SetControl(map->autoControl, automatic) == kCaptureOk ? S_OK : kPropFailed;
  }
  // Both sides are in the platform's unit, so exposure is compared in log2 seconds before
  // conversion.
  if (value < range.minimum || value > range.maximum) return kPropInvalidArg;
  // The companion goes to manual first, because the camera governs the value while it is
  // automatic. If the write of the value then fails, the companion stays manual.
  if (map->autoControl != 0 && (range.capsFlags & kPropFlagAuto) != 0) {
    const int32_t manual = map->exposure ? kExposureManual : 0;
    if (device.SetControl(map->autoControl, manual) != kCaptureOk) return kPropFailed;
  }
  const int32_t raw = map->exposure ? ExposureFromLog2(value) : value;
  return device.SetControl(map->control, raw) == kCaptureOk ? S_OK : kPropFailed;
}

HRESULT GetVideoControlCaps(const CaptureDevice& device, int32_t* caps) {
  if (caps == nullptr) return kPropInvalidArg;
  const std::vector<ControlInfo> controls = device.Controls();
  *caps = 0;
  if (FindControl(controls, kCtrlHFlip)) *caps |= kVideoFlipHorizontal;
  if (FindControl(controls, kCtrlVFlip)) *caps |= kVideoFlipVertical;
  // With neither flip present the caller gets kPropUnsupported and caps set to 0.
  return *caps != 0 ? S_OK : kPropUnsupported;
}

HRESULT GetVideoControlMode(const CaptureDevice& device, int32_t* mode) {
  int32_t caps = 0;
  const HRESULT capable = GetVideoControlCaps(device, &caps);
  if (capable != S_OK || mode == nullptr) return capable != S_OK ? capable : kPropInvalidArg;
  *mode = 0;
  int32_t on = 0;
  // A flip that cannot be read is reported as off, not as an error.
  if ((caps & kVideoFlipHorizontal) != 0 && device.GetControl(kCtrlHFlip, &on) == kCaptureOk &&
      on != 0) {
    *mode |= kVideoFlipHorizontal;
  }
  if ((caps & kVideoFlipVertical) != 0 && device.GetControl(kCtrlVFlip, &on) == kCaptureOk &&
      on != 0) {
    *mode |= kVideoFlipVertical;
  }
  return S_OK;
}

HRESULT SetVideoControlMode(CaptureDevice& device, int32_t mode) {
  int32_t caps = 0;
  const HRESULT capable = GetVideoControlCaps(device, &caps);
  if (capable != S_OK) return capable;
  // Checked before the first write, so a request with an unavailable bit changes nothing: mode 2
  // on a device with caps 1 leaves 2 and is refused.
  if ((mode & ~caps) != 0) return kPropInvalidArg;
  // Each available flip is written, on or off, so a bit missing from mode switches its flip off.
  if ((caps & kVideoFlipHorizontal) != 0 &&
      device.SetControl(kCtrlHFlip, (mode & kVideoFlipHorizontal) != 0 ? 1 : 0) != kCaptureOk) {
    return kPropFailed;
  }
  // A failure here leaves the horizontal flip already changed.
  if ((caps & kVideoFlipVertical) != 0 &&
      device.SetControl(kCtrlVFlip, (mode & kVideoFlipVertical) != 0 ? 1 : 0) != kCaptureOk) {
    return kPropFailed;
  }
  return S_OK;
}

}  // namespace lwos::capture
