#pragma once
// Display devices as the operating system names them: the parsed device interface name of a
// display and the record the OS-information agent keeps per display device, with its state
// checks. State flag values are the operating system's display-device state flags.
#include <cstdint>

namespace lw {

// A device interface name split at its '#' marks: the piece between the first and the second
// '#', the piece between the second and the third, and the rest after the third. Positions and
// lengths are in characters.
struct SLWDeviceInterfaceName {
  int32_t bValid;
  char16_t szName[128];
  int32_t qLength;
  int32_t iFirstStart;
  int32_t qFirstLength;
  int32_t iSecondStart;
  int32_t qSecondLength;
  int32_t iLastStart;
  int32_t qLastLength;

  void Clear();
  // Stores name and its length and records the pieces. A missing or empty name, or one that
  // does not fit the 128 characters (with its terminator), clears the record and gives 0. With
  // fewer than three '#' only name and length are kept and the result is 0; else bValid 1 and 1.
  int Parse(const char16_t* name);
};
static_assert(sizeof(SLWDeviceInterfaceName) == 288);

// The operating system's description of one display device (its 840-byte form).
struct SLWOSDisplayDeviceDesc {
  uint32_t cb;  // size word, 840
  char16_t DeviceName[32];
  char16_t DeviceString[128];
  uint32_t StateFlags;
  char16_t DeviceID[128];
  char16_t DeviceKey[128];
};
static_assert(sizeof(SLWOSDisplayDeviceDesc) == 840);

inline constexpr uint32_t kDisplayDeviceActive = 0x1;     // attached to the desktop
inline constexpr uint32_t kDisplayDeviceAttached = 0x2;   // a monitor is attached
inline constexpr uint32_t kDisplayDeviceMirroring = 0x8;  // mirror driver

struct OSDisplayDevice {
  int32_t iState;
  SLWOSDisplayDeviceDesc desc;
  SLWDeviceInterfaceName interfaceName;

  // Clears the record and sets the description's size word.
  void Init();
};

bool IsActiveAttachedMonitor(const OSDisplayDevice* device);
bool IsMirrorDevice(const OSDisplayDevice* device);
// Active, but its current mode (width, height) has no area.
bool IsAttachedWithoutMode(const OSDisplayDevice* device, int32_t modeWidth, int32_t modeHeight);

}  // namespace lw
