#pragma once
// Display devices as the operating system names them: the parsed device interface name of a
// display, the record the OS-information agent keeps per display device, with its state checks,
// and the operating system's monitor information and display mode records in their fixed sizes.
// State flag values are the operating system's display-device state flags.
#include <cstddef>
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

// The operating system's monitor information of one display (its 104-byte extended form):
// monitor and work rectangles, flags and the display device's name.
struct SLWOSMonitorInfo {
  uint32_t cbSize;       // size word, 104
  int32_t rcMonitor[4];  // left, top, right, bottom
  int32_t rcWork[4];
  uint32_t dwFlags;
  char16_t szDevice[32];
};
static_assert(sizeof(SLWOSMonitorInfo) == 104);
inline constexpr uint32_t kOSMonitorInfoSize = sizeof(SLWOSMonitorInfo);

// The operating system's display mode of one display device (its 220-byte form). Only the
// display part of the middle union is named; the printer part shares its bytes.
struct SLWOSDisplayMode {
  char16_t dmDeviceName[32];
  uint16_t dmSpecVersion;
  uint16_t dmDriverVersion;
  uint16_t dmSize;  // size word, 220
  uint16_t dmDriverExtra;
  uint32_t dmFields;
  int32_t dmPositionX;
  int32_t dmPositionY;
  uint32_t dmDisplayOrientation;
  uint32_t dmDisplayFixedOutput;
  int16_t dmColor;
  int16_t dmDuplex;
  int16_t dmYResolution;
  int16_t dmTTOption;
  int16_t dmCollate;
  char16_t dmFormName[32];
  uint16_t dmLogPixels;
  uint32_t dmBitsPerPel;
  uint32_t dmPelsWidth;
  uint32_t dmPelsHeight;
  uint32_t dmDisplayFlags;
  uint32_t dmDisplayFrequency;
  uint32_t dmICMMethod;
  uint32_t dmICMIntent;
  uint32_t dmMediaType;
  uint32_t dmDitherType;
  uint32_t dmReserved1;
  uint32_t dmReserved2;
  uint32_t dmPanningWidth;
  uint32_t dmPanningHeight;
};
static_assert(sizeof(SLWOSDisplayMode) == 220);
static_assert(offsetof(SLWOSDisplayMode, dmSize) == 68);
static_assert(offsetof(SLWOSDisplayMode, dmFields) == 72);
static_assert(offsetof(SLWOSDisplayMode, dmFormName) == 102);
static_assert(offsetof(SLWOSDisplayMode, dmBitsPerPel) == 168);
static_assert(offsetof(SLWOSDisplayMode, dmDisplayFrequency) == 184);
inline constexpr uint16_t kOSDisplayModeSize = sizeof(SLWOSDisplayMode);

bool IsActiveAttachedMonitor(const OSDisplayDevice* device);
bool IsMirrorDevice(const OSDisplayDevice* device);
// Active, but its current mode (width, height) has no area.
bool IsAttachedWithoutMode(const OSDisplayDevice* device, int32_t modeWidth, int32_t modeHeight);

}  // namespace lw
