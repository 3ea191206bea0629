#pragma once
// The description of one image-input device as the OS-information agent lists it: device path,
// position in the enumeration, the capture-device information, where and how it is attached,
// its properties as last read, its capture modes and its name.
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/runtime/capture/camera_props.h"
#include "core/runtime/capture/capture_device_info.h"

namespace lw {

inline constexpr int kCameraDevicePathLength = 260;
inline constexpr int kCameraDeviceNameLength = 72;

struct SLWCameraDeviceDesc {
  char16_t path[kCameraDevicePathLength];  // the device path, empty when unknown
  int32_t index;                           // position in the enumeration, -1 none
  SLWCaptureDeviceInfo info;
  int32_t deviceClass;   // 1..3 known capture families, 0 other
  int32_t bus;           // 1 pci, 2 usb, 3 avc, 0 unknown
  int32_t kind;          // 1 pnp, 2 software device, 0 unknown
  SLWCameraProps props;  // the device's properties as last read
  int32_t flags;         // 0x20000: no undistortion
  SLWArray<SLWCaptureMode> modes;
  char name[kCameraDeviceNameLength];
  int32_t iWords[2];

  // Name and the two words cleared, then Reset.
  SLWCameraDeviceDesc();
  SLWCameraDeviceDesc(const SLWCameraDeviceDesc&) = delete;
  SLWCameraDeviceDesc& operator=(const SLWCameraDeviceDesc&) = delete;

  // Path cleared, index -1, info reset with preferred format 47, class, bus, kind, props and
  // flags cleared;
  // the modes keep their storage.
  void Reset();
  // No modes, then Reset.
  void Clear();
  // Every field; false (this record unchanged) when the modes cannot be copied.
  bool CopyFrom(const SLWCameraDeviceDesc& source);
};

// Where and how a device is attached, from its device path: the kind from the text after the
// first ':' ("pnp" 1, "sw" 2), the bus from the three letters behind the nearest '\\' in front
// of the first '#' (and behind the second ':'): "pci" 1, "usb" 2, "avc" 3, case-insensitive.
// Returns 0 (kind and bus 0) for a null path or one with fewer than two colons, else 1 (also
// without a '#', when the bus stays 0).
int ParseDevicePath(const char16_t* path, int32_t* kind, int32_t* bus);

}  // namespace lw
