/*
 * Answers format and control queries from public containers that a test fills directly, so code
 * reading a device runs without hardware. Control descriptions and their current values lie in
 * separate tables: reading looks only at the values, writing needs a description for the range,
 * and AddControl fills both.
 */
#pragma once
// A capture device of the test's own listing: formats and controls (with values clamped as the
// kernel does), no frames. For tests of what the core reads of a device.
#include <algorithm>
#include <map>

#include "platform/capture/capture_device.h"

namespace lwos::capture::testing {

class ListedCaptureDevice : public CaptureDevice {
 public:
  std::vector<CaptureFormat> formats;
  std::vector<ControlInfo> controls;
  std::map<uint32_t, int32_t> values;
  CaptureFormat current;
  int setFormats = 0;

  CaptureDeviceInfo Info() const override { return {}; }
  std::vector<CaptureFormat> Formats() const override { return formats; }
  CaptureFormat Format() const override { return current; }
  // The format is taken without a look at the listed ones; the counter lets a test see how often
  // it was set.
  int32_t SetFormat(const CaptureFormat& format) override {
    ++setFormats;
    current = format;
    return kCaptureOk;
  }
  int32_t Start(FrameCallback) override { return kCaptureBadArgument; }
  int32_t Stop() override { return kCaptureOk; }
  bool Streaming() const override { return false; }
  int32_t CopyLastFrame(std::vector<uint8_t>*, CaptureFrame*) const override {
    return kCaptureBadArgument;
  }
  std::vector<ControlInfo> Controls() const override { return controls; }
  int32_t GetControl(uint32_t id, int32_t* value) const override {
    auto it = values.find(id);
    if (it == values.end()) return kCaptureBadArgument;
    *value = it->second;
    return kCaptureOk;
  }
  // An id found only in the values can be read but not set.
  int32_t SetControl(uint32_t id, int32_t value) override {
    for (const ControlInfo& c : controls) {
      if (c.id == id) {
        values[id] = ClampControl(c, value);
        return kCaptureOk;
      }
    }
    return kCaptureBadArgument;
  }
  // The starting value is stored as given, without clamping, so a test can begin outside the
  // range.
  void AddControl(uint32_t id, int32_t minimum, int32_t maximum, int32_t defaultValue,
                  int32_t value) {
    controls.push_back({id, "", minimum, maximum, 1, defaultValue});
    values[id] = value;
  }
};

}  // namespace lwos::capture::testing
