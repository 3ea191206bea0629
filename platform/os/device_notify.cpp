#include "platform/os/device_notify.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/device_monitor.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"

namespace lwos {
namespace {

struct Registration {
  uintptr_t id;
  HWND window;
  GUID classId;
  bool allClasses;
};

struct Registrations {
  // Held across a change of the registrations and the monitor update it leads to, so that the
  // monitor follows the changes in their order. Deliveries take only lock.
  std::mutex control;
  std::mutex lock;
  std::vector<Registration> all;
  uintptr_t nextId = 1;
};

Registrations& Table() {
  static Registrations* table = new Registrations;  // outlives every thread's clean-up
  return *table;
}

bool SameGuid(const GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// What the udev monitor is to listen for: the subsystems of every class registered.
void UpdateMonitor(Registrations& t) {
  std::vector<std::string> subsystems;
  {
    std::lock_guard<std::mutex> hold(t.lock);
    for (const Registration& r : t.all) {
      if (!IsWindow(r.window)) continue;  // dropped at the next delivery
      for (std::string& s : UdevSubsystemsOfClass(r.classId, r.allClasses)) {
        subsystems.push_back(std::move(s));
      }
    }
  }
  detail::SetWatchedUdevSubsystems(std::move(subsystems));
}

}  // namespace

HDEVNOTIFY RegisterDeviceNotification(HWND window, const void* filter, uint32_t flags) {
  const auto* f = static_cast<const DEV_BROADCAST_DEVICEINTERFACE*>(filter);
  if (!f || f->dbcc_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE) ||
      f->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
      (flags & ~DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != DEVICE_NOTIFY_WINDOW_HANDLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  Registrations& t = Table();
  std::lock_guard<std::mutex> control(t.control);
  uintptr_t id = 0;
  {
    std::lock_guard<std::mutex> hold(t.lock);
    id = t.nextId++;
    t.all.push_back(Registration{id, window, f->dbcc_classguid,
                                 (flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0});
  }
  UpdateMonitor(t);
  return reinterpret_cast<HDEVNOTIFY>(id);
}

bool UnregisterDeviceNotification(HDEVNOTIFY registration) {
  const auto id = reinterpret_cast<uintptr_t>(registration);
  Registrations& t = Table();
  std::lock_guard<std::mutex> control(t.control);
  bool found = false;
  {
    std::lock_guard<std::mutex> hold(t.lock);
    for (auto it = t.all.begin(); it != t.all.end(); ++it) {
      if (it->id != id) continue;
      t.all.erase(it);
      found = true;
      break;
    }
  }
  if (!found) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  UpdateMonitor(t);
  return true;
}

uint32_t DeliverDeviceInterfaceChange(const GUID& classId, uint32_t event, const char16_t* name) {
  std::vector<HWND> targets;
  Registrations& t = Table();
  bool dropped = false;
  {
    std::lock_guard<std::mutex> hold(t.lock);
    for (auto it = t.all.begin(); it != t.all.end();) {
      if (!IsWindow(it->window)) {
        it = t.all.erase(it);
        dropped = true;
        continue;
      }
      if (it->allClasses || SameGuid(it->classId, classId)) targets.push_back(it->window);
      ++it;
    }
  }
  // The record with the device path after its fixed part, as Windows lays it out.
  size_t length = 0;
  while (name && name[length] != 0) ++length;
  const size_t bytes =
      offsetof(DEV_BROADCAST_DEVICEINTERFACE, dbcc_name) + (length + 1) * sizeof(char16_t);
  std::vector<uint32_t> storage((std::max(bytes, sizeof(DEV_BROADCAST_DEVICEINTERFACE)) + 3) / 4);
  auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE*>(storage.data());
  record->dbcc_size = static_cast<uint32_t>(bytes);
  record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  record->dbcc_classguid = classId;
  if (length) std::memcpy(record->dbcc_name, name, length * sizeof(char16_t));
  uint32_t sent = 0;
  // Sent outside the lock: a window procedure may register or unregister meanwhile.
  for (HWND window : targets) {
    if (!IsWindow(window)) continue;
    SendMessage(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(record));
    ++sent;
  }
  if (dropped) {
    // The monitor may listen for less now, or stop.
    std::lock_guard<std::mutex> control(t.control);
    UpdateMonitor(t);
  }
  return sent;
}

}  // namespace lwos
