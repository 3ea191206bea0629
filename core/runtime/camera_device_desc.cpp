#include "core/runtime/camera_device_desc.h"

#include <cstring>
#include <new>

namespace lw {

namespace {
constexpr int32_t kUnknownImageFormat = 47;
}

SLWCameraDeviceDesc::SLWCameraDeviceDesc() {
  std::memset(name, 0, sizeof(name));
  iWords[0] = 0;
  iWords[1] = 0;
  Reset();
}

void SLWCameraDeviceDesc::Reset() {
  std::memset(path, 0, sizeof(path));
  index = -1;
  info.Reset();
  info.tPrefCaptFormat = kUnknownImageFormat;
  deviceClass = 0;
  bus = 0;
  kind = 0;
  flags = 0;
}

void SLWCameraDeviceDesc::Clear() {
  modes.count = 0;
  Reset();
}

bool SLWCameraDeviceDesc::CopyFrom(const SLWCameraDeviceDesc& source) {
  if (&source == this) return true;
  // The modes are copied aside first, so a failed copy leaves this record as it was.
  SLWArray<SLWCaptureMode> copiedModes;
  try {
    if (copiedModes.Assign(source.modes) != 1) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  modes.Swap(copiedModes);
  std::memcpy(path, source.path, sizeof(path));
  index = source.index;
  info = source.info;
  deviceClass = source.deviceClass;
  bus = source.bus;
  kind = source.kind;
  flags = source.flags;
  std::memcpy(name, source.name, sizeof(name));
  iWords[0] = source.iWords[0];
  iWords[1] = source.iWords[1];
  return true;
}

}  // namespace lw
