// A monitor's EDID, as the display back-end reads it from an output property or sysfs: the
// parsed identity and the identity strings built from it, and the monitor record's parse
// (timings, texts, range limits).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/api/displays/monitor_edid.h"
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

  lw::SLWMonitorRecord record;
  if (size > 0 && size <= 0x7FFFFFFF) {
    if (record.edid.Extend(static_cast<int32_t>(size)) != 1) return 0;
    std::memcpy(record.edid.data, data, size);
  }
  const int parsed = lw::ParseEdid(&record);
  if ((parsed == 1) != ((record.fEdid & lw::kEdidParsed) != 0)) std::abort();
  if (parsed == 0 && record.fEdid != 0) std::abort();
  // Eight standard timings of the block and at most six per descriptor.
  if (record.standardTimings.count > 8 + 4 * 6) std::abort();
  for (const char* text : {record.monitorName, record.serialText, record.asciiText}) {
    if (text[lw::kDisplayNameLength - 1] != 0) std::abort();
  }
  lw::SLWOSDisplayMode mode;
  record.bValid = 1;
  if (lw::MakePreferredMode(&mode, &record) == 1 && mode.dmDisplayFrequency > 255) std::abort();
  return 0;
}
