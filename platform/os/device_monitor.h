#pragma once
// The udev monitor behind device-interface notifications (platform/os/device_notify.h).
//
// udev subsystems stand for Windows device-interface classes (video4linux for the capture class,
// sound for the audio class). While at least one registration names a class that a subsystem
// stands for (or every class), one monitor thread listens to udev for those subsystems and turns
// each arrival ("add") and removal ("remove") of a device node into DeliverDeviceInterfaceChange
// for the class, with the device node's path as the device name. The registrations start it
// (with the first of them) and stop it (with the last), and change its subsystem filter in
// between; nothing else needs to.
//
// Delivery sends WM_DEVICECHANGE to each registered window on its own thread. A thread that
// cancels the last registration while the monitor waits for one of its windows does not wait for
// the monitor: the monitor then ends by itself after that delivery, closing what it opened.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/device_notify.h"

namespace lwos {

// One udev event as the monitor reads it.
struct UdevDeviceRecord {
  std::string action;     // "add", "remove", "change", "bind", ...
  std::string subsystem;  // "video4linux", "sound", ...
  std::string devnode;    // "/dev/video0"; empty for a device without a node
  std::string syspath;    // "/sys/devices/..."
};

// The device-interface class a udev subsystem stands for; null for a subsystem nobody watches.
const GUID* DeviceClassOfUdevSubsystem(std::string_view subsystem);
// The subsystems that stand for a class, in the order of the class table (empty for a class
// without one); every watched subsystem for allClasses.
std::vector<std::string> UdevSubsystemsOfClass(const GUID& classId, bool allClasses);

// What a udev event means to the registered windows.
struct DeviceInterfaceChange {
  GUID classId{};
  uint32_t event = 0;   // DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE
  std::u16string name;  // the device node
};
// False for an event that is no interface change: an action other than "add" or "remove", a
// subsystem no class stands for, or a device without a node.
bool UdevRecordToDeviceChange(const UdevDeviceRecord& record, DeviceInterfaceChange* change);
// The monitor's step from event to notification: maps the record and delivers it to the windows
// registered for its class. Returns how many windows it was sent to (0 for a record that is no
// interface change).
uint32_t DeliverUdevDeviceRecord(const UdevDeviceRecord& record);

struct DeviceMonitorStatus {
  bool running = false;   // the monitor thread runs (some registration names a watched class)
  bool udevOpen = false;  // it listens to udev; false while running means udev could not be used
  std::vector<std::string> subsystems;  // what it listens for, sorted
  uint32_t starts = 0;                  // how often a monitor thread was started in this process
  std::string error;                    // why udev could not be used, when it could not
};
DeviceMonitorStatus GetDeviceMonitorStatus();

// Hands a record to the running monitor thread, which delivers it as if udev had reported it
// (after the records before it). False when no monitor runs.
bool QueueUdevDeviceRecord(const UdevDeviceRecord& record);

namespace detail {

// Sets what the monitor listens for, from the registrations: starts the monitor for the first
// subsystem, stops it when there is none left. Called by the registrations, one call at a time.
void SetWatchedUdevSubsystems(std::vector<std::string> subsystems);

}  // namespace detail
}  // namespace lwos
