// A monitor's EDID, as the display back-end reads it from an output property or sysfs: the
// parsed identity and the identity strings built from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/display/display_identity.h"
#include "platform/display/edid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const lwos::display::EdidInfo info = lwos::display::ParseEdid(data, size);
  const std::string id = info.HardwareId();
  const std::u16string deviceId = lwos::display::MonitorDeviceId(id, 0);
  if (lwos::display::HardwareIdOfMonitorDeviceId(deviceId) != id) std::abort();
  if (info.modelName.size() > 13 || info.serialText.size() > 13) std::abort();
  for (const char c : info.modelName) {
    if (c < 0x20 || c > 0x7E) std::abort();
  }
  if (info.extensionsPresent > info.extensionsDeclared) std::abort();
  return 0;
}
