/*
 * Splits device interface names into pieces, kept as offsets into a stored copy, and judges a
 * display device's state from its flag word. The records are plain memory, so Init or Clear must
 * run before their fields are read; Parse does its own clearing.
 */
#include "core/runtime/records/display_devices.h"

#include <cstring>

namespace lw {

void SLWDeviceInterfaceName::Clear() {
  std::memset(this, 0, sizeof(*this));
}

int SLWDeviceInterfaceName::Parse(const char16_t* name) {
  // Clearing first keeps pieces of an earlier name from surviving the early returns. It also means
  // that name must not point into this record's own szName.
  Clear();
  if (name == nullptr || name[0] == u'\0') return 0;
  int32_t length = 0;
  while (length < 128 && name[length] != u'\0') ++length;
  if (length >= 128) return 0;  // no room for the terminator: nothing kept
  std::memcpy(szName, name, sizeof(char16_t) * length);
  qLength = length;

  int32_t marks[3];
  int32_t found = 0;
  for (int32_t i = 0; i < length && found < 3; ++i) {
    if (name[i] == u'#') marks[found++] = i;
  }
  if (found < 3) return 0;
  // For "A#B#C#D" the marks are 1, 3 and 5: the pieces start at 2, 4 and 6, each of length 1.
  // Further '#' stay in the last piece.
  iFirstStart = marks[0] + 1;
  qFirstLength = marks[1] - iFirstStart;
  iSecondStart = marks[1] + 1;
  qSecondLength = marks[2] - iSecondStart;
  iLastStart = marks[2] + 1;
  qLastLength = length - iLastStart;
  bValid = 1;
  return 1;
}

void OSDisplayDevice::Init() {
  std::memset(this, 0, sizeof(*this));
  desc.cb = sizeof(SLWOSDisplayDeviceDesc);
}

static bool HasFlags(const OSDisplayDevice* device, uint32_t flags) {
  // Every requested bit must be set; a test for any of them would accept an active device without
  // a monitor.
  return device != nullptr && (device->desc.StateFlags & flags) == flags;
}

bool IsActiveAttachedMonitor(const OSDisplayDevice* device) {
  return HasFlags(device, kDisplayDeviceActive | kDisplayDeviceAttached);
}

bool IsMirrorDevice(const OSDisplayDevice* device) {
  return HasFlags(device, kDisplayDeviceActive | kDisplayDeviceMirroring);
}

bool IsAttachedWithoutMode(const OSDisplayDevice* device, int32_t modeWidth, int32_t modeHeight) {
  return HasFlags(device, kDisplayDeviceActive) && (modeWidth < 1 || modeHeight < 1);
}

}  // namespace lw
