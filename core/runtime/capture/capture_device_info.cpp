#include "core/runtime/capture/capture_device_info.h"

#include <cstring>

namespace lw {

void SLWCaptureMode::Clear() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  iDevMode = -1;
  tAMMediaFormatI = 5;
  tImage = 47;
}

void SLWCaptureDeviceInfo::Reset() {
  iMode = -5;
  tPrefCaptFormat = 0;
  mode.Clear();
  std::memset(&dsh, 0, sizeof(dsh));
  std::memset(extParamSetName, 0, sizeof(extParamSetName));
}

}  // namespace lw
