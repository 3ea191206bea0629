/*
 * Fills a fixed 4096-byte text field that identifies a display. BuildDisplayIdentification rejects
 * bad arguments, holds the manager's lock shared and tries the NVIDIA builder, then the AMD one,
 * as activeFlags allows. Both builders here return 0, so once the lock is held the build ends in
 * the final clear and kStatusFailed. WriteDisplayIdentification is separate from that path and
 * needs neither manager nor lock.
 */
#include "core/api/displays/display_identification.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/api/displays/display_warp_manager.h"
#include "core/runtime/base/error_numbers.h"

namespace lw {

namespace {

// Each attribute brings its own leading space, so an absent one leaves no gap: div_x with 3
// appends a space and div_x="3".
void Attribute(std::string* text, const char* name, const std::optional<uint32_t>& value) {
  if (!value.has_value()) return;
  // The largest value, 4294967295, takes ten digits and a terminator.
  char number[16];
  std::snprintf(number, sizeof(number), "%u", static_cast<unsigned>(*value));
  *text += ' ';
  *text += name;
  *text += "=\"";
  *text += number;
  *text += '"';
}

}  // namespace

int WriteDisplayIdentification(const SLWDisplayIdentification& v, char* field) {
  if (field == nullptr) return 0;
  std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<brindell_display_identification";
  Attribute(&text, "hMonitor", v.hMonitor);
  Attribute(&text, "div_x", v.divX);
  Attribute(&text, "div_y", v.divY);
  Attribute(&text, "output_id", v.outputId);
  Attribute(&text, "device_id", v.deviceId);
  Attribute(&text, "subsystem_id", v.subsystemId);
  Attribute(&text, "revision_id", v.revisionId);
  Attribute(&text, "extDevice_id", v.extDeviceId);
  Attribute(&text, "bus_id", v.busId);
  Attribute(&text, "slot_id", v.slotId);
  Attribute(&text, "display_id", v.displayId);
  text += "/>\n";
  std::memset(field, 0, kDisplayIdentificationSize);
  // Eleven attributes take a few hundred bytes: the text always fits with its zero.
  std::memcpy(field, text.data(), std::min(text.size(), kDisplayIdentificationSize - 1));
  return 1;
}

// Masking before the shift keeps a negative index out of its neighbours: -1 becomes 0xFF. Indices
// 1, 2, 3, 4 give 0x04030201.
uint32_t PackAdlDisplayId(const SLWAdlDisplayId& id) {
  return (static_cast<uint32_t>(id.iDisplayLogicalIndex) & 0xFF) |
         (static_cast<uint32_t>(id.iDisplayPhysicalIndex) & 0xFF) << 8 |
         (static_cast<uint32_t>(id.iDisplayLogicalAdapterIndex) & 0xFF) << 16 |
         (static_cast<uint32_t>(id.iDisplayPhysicalAdapterIndex) & 0xFF) << 24;
}

int BuildDisplayIdentification(char* field, SLWDisplayWarpManager* manager, uint32_t monitor,
                               int32_t splitRow, int32_t splitCol) {
  if (field == nullptr) return kStatusFailed;
  std::memset(field, 0, kDisplayIdentificationSize);
  // Checked after the clear, so these failures leave an empty text. bLockReady must be tested
  // before the lock is used.
  if (manager == nullptr || monitor == 0 || splitRow < 0 || splitCol < 0 ||
      manager->bLockReady == 0) {
    return kStatusFailed;
  }
  // Shared: activation and deactivation cannot unload an interface during the build.
  SLWDisplayWarpHold hold(&manager->lock, false, kDWWaitForever);
  if (!hold.held()) return hold.result();
  const uint32_t active = manager->activeFlags;
  // The cast comes before the addition, so even INT32_MAX cannot overflow.
  const uint32_t divX = static_cast<uint32_t>(splitCol) + 1;
  const uint32_t divY = static_cast<uint32_t>(splitRow) + 1;
  if ((active & kDWNvidia) != 0 &&
      BuildNvidiaDisplayIdentification(field, monitor, divX, divY) == 1) {
    return 1;
  }
  // Also reached when both flags are set and the NVIDIA builder gave nothing.
  if ((active & kDWAmd) != 0 && BuildAmdDisplayIdentification(monitor, field, divX, divY) == 1) {
    return 1;
  }
  // Removes whatever a failed builder left in the field.
  std::memset(field, 0, kDisplayIdentificationSize);
  return kStatusFailed;
}

int BuildNvidiaDisplayIdentification(char* field, uint32_t, uint32_t, uint32_t) {
  if (field != nullptr) field[0] = 0;
  return 0;
}

int BuildAmdDisplayIdentification(uint32_t, char* field, uint32_t, uint32_t) {
  if (field != nullptr) field[0] = 0;
  return 0;
}

}  // namespace lw
