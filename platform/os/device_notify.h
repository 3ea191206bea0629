#pragma once
// Device-interface notifications to windows: a window registers for the arrival and removal of
// devices of one interface class (or of every class); each change is then sent to it as
// WM_DEVICECHANGE with a DEV_BROADCAST_DEVICEINTERFACE record in lParam, valid during the call.
// The layer's udev monitor (platform/os/device_monitor.h) reports the changes through
// DeliverDeviceInterfaceChange with the Windows class ids of the devices it watches; it runs
// while some registration names one of those classes (or every class).
#include <cstdint>

#include "platform/os/guid_text.h"
#include "platform/os/types.h"

namespace lwos {

// The device-interface classes the layer's device monitors report (platform/os/device_monitor.h):
// video capture devices and audio devices, with their Windows ids.
inline constexpr GUID kCaptureDeviceInterfaceClass = {
    0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr GUID kAudioDeviceInterfaceClass = {
    0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

struct DEV_BROADCAST_DEVICEINTERFACE {
  uint32_t dbcc_size;
  uint32_t dbcc_devicetype;  // DBT_DEVTYP_DEVICEINTERFACE
  uint32_t dbcc_reserved;
  GUID dbcc_classguid;
  char16_t dbcc_name[1];  // the device path, longer when the record is
};
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE) == 32);

struct DeviceNotifyTag;
using HDEVNOTIFY = DeviceNotifyTag*;

// filter: a DEV_BROADCAST_DEVICEINTERFACE of at least 32 bytes with the device-interface type;
// flags DEVICE_NOTIFY_WINDOW_HANDLE, plus DEVICE_NOTIFY_ALL_INTERFACE_CLASSES to hear every
// class. Null (ERROR_INVALID_PARAMETER, ERROR_INVALID_WINDOW_HANDLE) when refused.
HDEVNOTIFY RegisterDeviceNotification(HWND window, const void* filter, uint32_t flags);
// False when the registration is unknown.
bool UnregisterDeviceNotification(HDEVNOTIFY registration);

// Sends WM_DEVICECHANGE (event DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE) to every live
// window registered for the class, one after another (each on its own thread, as SendMessage
// does); registrations of windows that are gone are dropped. Returns how many were sent.
uint32_t DeliverDeviceInterfaceChange(const GUID& classId, uint32_t event, const char16_t* name);

}  // namespace lwos
