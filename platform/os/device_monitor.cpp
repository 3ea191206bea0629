#include "platform/os/device_monitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/os/utf_text.h"
#include "platform/os/win_values.h"

namespace lwos {
namespace {

struct SubsystemClass {
  const char* subsystem;
  GUID classId;
};

constexpr SubsystemClass kSubsystemClasses[] = {
    {"video4linux", kCaptureDeviceInterfaceClass},
    {"sound", kAudioDeviceInterfaceClass},
};

bool SameGuid(const GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

std::string Text(const char* text) {
  return text ? std::string(text) : std::string();
}

// One monitor thread and what it shares with the thread that controls it. The thread holds a
// reference, so a monitor that was let go while it delivered lives until it has ended.
struct Monitor {
  ~Monitor() {
    if (wakeFd >= 0) close(wakeFd);
  }

  int wakeFd = -1;  // eventfd: stop, a new filter, or queued records

  std::mutex lock;
  bool stop = false;
  bool delivering = false;
  std::vector<std::string> subsystems;  // wanted
  bool filterChanged = false;
  std::deque<UdevDeviceRecord> queued;
  bool udevOpen = false;
  std::string error;

  std::thread thread;
};

struct Controller {
  std::mutex lock;
  std::shared_ptr<Monitor> current;
  uint32_t starts = 0;
  std::string error;  // why the last start failed
};

Controller& Control() {
  static Controller* control = new Controller;  // outlives every thread's clean-up
  return *control;
}

void Wake(const Monitor& monitor) {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(monitor.wakeFd, &one, sizeof one);
}

bool ApplyFilter(udev_monitor* udevMonitor, const std::vector<std::string>& subsystems) {
  udev_monitor_filter_remove(udevMonitor);
  for (const std::string& s : subsystems) {
    if (udev_monitor_filter_add_match_subsystem_devtype(udevMonitor, s.c_str(), nullptr) < 0) {
      return false;
    }
  }
  return udev_monitor_filter_update(udevMonitor) >= 0;
}

// The udev monitor for the subsystems, receiving; null (error set) when udev cannot be used.
udev_monitor* OpenUdevMonitor(udev** context, const std::vector<std::string>& subsystems,
                              std::string* error) {
  *context = udev_new();
  if (!*context) {
    *error = std::string("udev_new failed: ") + std::strerror(errno);
    return nullptr;
  }
  // Events after udev's rules ran, so that the device node exists when the arrival is told.
  udev_monitor* m = udev_monitor_new_from_netlink(*context, "udev");
  if (!m) {
    *error = std::string("no udev netlink monitor: ") + std::strerror(errno);
  } else if (!ApplyFilter(m, subsystems)) {
    *error = "the udev subsystem filter was refused";
  } else if (udev_monitor_enable_receiving(m) < 0) {
    *error = std::string("the udev monitor cannot receive: ") + std::strerror(errno);
  } else {
    return m;
  }
  if (m) udev_monitor_unref(m);
  udev_unref(*context);
  *context = nullptr;
  return nullptr;
}

UdevDeviceRecord RecordOf(udev_device* device) {
  UdevDeviceRecord r;
  r.action = Text(udev_device_get_action(device));
  r.subsystem = Text(udev_device_get_subsystem(device));
  r.devnode = Text(udev_device_get_devnode(device));
  r.syspath = Text(udev_device_get_syspath(device));
  return r;
}

// False when the monitor is to stop: then nothing more is delivered.
bool Deliver(Monitor& monitor, const UdevDeviceRecord& record) {
  {
    std::lock_guard<std::mutex> hold(monitor.lock);
    if (monitor.stop) return false;
    monitor.delivering = true;
  }
  DeliverUdevDeviceRecord(record);
  std::lock_guard<std::mutex> hold(monitor.lock);
  monitor.delivering = false;
  return !monitor.stop;
}

void Run(std::shared_ptr<Monitor> monitor, udev* context, udev_monitor* udevMonitor) {
  const int udevFd = udevMonitor ? udev_monitor_get_fd(udevMonitor) : -1;
  for (;;) {
    pollfd fds[2] = {{monitor->wakeFd, POLLIN, 0}, {udevFd, POLLIN, 0}};
    if (poll(fds, udevFd >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents & POLLIN) {
      uint64_t count = 0;
      [[maybe_unused]] ssize_t got = read(monitor->wakeFd, &count, sizeof count);
    }
    std::deque<UdevDeviceRecord> records;
    std::vector<std::string> filter;
    bool newFilter = false;
    {
      std::lock_guard<std::mutex> hold(monitor->lock);
      if (monitor->stop) break;
      records.swap(monitor->queued);
      newFilter = monitor->filterChanged;
      monitor->filterChanged = false;
      if (newFilter) filter = monitor->subsystems;
    }
    // The filter belongs to this thread: libudev's objects are not shared between threads.
    if (newFilter && udevMonitor) ApplyFilter(udevMonitor, filter);
    bool go = true;
    for (const UdevDeviceRecord& r : records) {
      if (!(go = Deliver(*monitor, r))) break;
    }
    if (go && udevFd >= 0 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP))) {
      // The socket does not block: read until it is empty.
      while (udev_device* device = udev_monitor_receive_device(udevMonitor)) {
        const UdevDeviceRecord r = RecordOf(device);
        udev_device_unref(device);
        if (!(go = Deliver(*monitor, r))) break;
      }
    }
    if (!go) break;
  }
  if (udevMonitor) udev_monitor_unref(udevMonitor);
  if (context) udev_unref(context);
}

// Ends a monitor that is no longer current. It is joined unless it is delivering: a delivery
// may wait for a window of the calling thread, so the monitor is then left to end by itself.
void Stop(std::shared_ptr<Monitor> monitor) {
  bool busy = false;
  {
    std::lock_guard<std::mutex> hold(monitor->lock);
    monitor->stop = true;
    busy = monitor->delivering;
  }
  Wake(*monitor);
  if (!monitor->thread.joinable()) return;
  if (busy || monitor->thread.get_id() == std::this_thread::get_id()) {
    monitor->thread.detach();
  } else {
    monitor->thread.join();
  }
}

}  // namespace

const GUID* DeviceClassOfUdevSubsystem(std::string_view subsystem) {
  for (const SubsystemClass& entry : kSubsystemClasses) {
    if (subsystem == entry.subsystem) return &entry.classId;
  }
  return nullptr;
}

std::vector<std::string> UdevSubsystemsOfClass(const GUID& classId, bool allClasses) {
  std::vector<std::string> out;
  for (const SubsystemClass& entry : kSubsystemClasses) {
    if (allClasses || SameGuid(entry.classId, classId)) out.emplace_back(entry.subsystem);
  }
  return out;
}

bool UdevRecordToDeviceChange(const UdevDeviceRecord& record, DeviceInterfaceChange* change) {
  uint32_t event = 0;
  if (record.action == "add") {
    event = DBT_DEVICEARRIVAL;
  } else if (record.action == "remove") {
    event = DBT_DEVICEREMOVECOMPLETE;
  } else {
    return false;  // change, bind, unbind, move, online, offline: the interface stays as it was
  }
  const GUID* classId = DeviceClassOfUdevSubsystem(record.subsystem);
  // An interface is a device node one can open: a parent device without one is none.
  if (!classId || record.devnode.empty()) return false;
  change->classId = *classId;
  change->event = event;
  change->name = Utf8ToUtf16(record.devnode);
  return true;
}

uint32_t DeliverUdevDeviceRecord(const UdevDeviceRecord& record) {
  DeviceInterfaceChange change;
  if (!UdevRecordToDeviceChange(record, &change)) return 0;
  return DeliverDeviceInterfaceChange(change.classId, change.event, change.name.c_str());
}

DeviceMonitorStatus GetDeviceMonitorStatus() {
  DeviceMonitorStatus status;
  Controller& c = Control();
  std::lock_guard<std::mutex> hold(c.lock);
  status.starts = c.starts;
  status.error = c.error;
  if (!c.current) return status;
  std::lock_guard<std::mutex> holdMonitor(c.current->lock);
  status.running = true;
  status.udevOpen = c.current->udevOpen;
  status.subsystems = c.current->subsystems;
  if (!c.current->udevOpen) status.error = c.current->error;
  return status;
}

bool QueueUdevDeviceRecord(const UdevDeviceRecord& record) {
  Controller& c = Control();
  std::lock_guard<std::mutex> hold(c.lock);
  if (!c.current) return false;
  {
    std::lock_guard<std::mutex> holdMonitor(c.current->lock);
    c.current->queued.push_back(record);
  }
  Wake(*c.current);
  return true;
}

namespace detail {

void SetWatchedUdevSubsystems(std::vector<std::string> subsystems) {
  std::sort(subsystems.begin(), subsystems.end());
  subsystems.erase(std::unique(subsystems.begin(), subsystems.end()), subsystems.end());
  Controller& c = Control();
  std::shared_ptr<Monitor> ending;
  {
    std::lock_guard<std::mutex> hold(c.lock);
    if (subsystems.empty()) {
      ending = std::move(c.current);
    } else if (c.current) {
      {
        std::lock_guard<std::mutex> holdMonitor(c.current->lock);
        if (c.current->subsystems == subsystems) return;
        c.current->subsystems = subsystems;
        c.current->filterChanged = true;
      }
      Wake(*c.current);
      return;
    } else {
      auto monitor = std::make_shared<Monitor>();
      monitor->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      if (monitor->wakeFd < 0) {
        c.error = std::string("no eventfd for the device monitor: ") + std::strerror(errno);
        return;
      }
      // Opened here, so that the monitor listens once the registration that asked returns.
      udev* context = nullptr;
      udev_monitor* udevMonitor = OpenUdevMonitor(&context, subsystems, &monitor->error);
      monitor->udevOpen = udevMonitor != nullptr;
      monitor->subsystems = subsystems;
      try {
        monitor->thread = std::thread(&Run, monitor, context, udevMonitor);
      } catch (const std::system_error& e) {
        c.error = std::string("no device monitor thread: ") + e.what();
        if (udevMonitor) udev_monitor_unref(udevMonitor);
        if (context) udev_unref(context);
        return;
      }
      c.error.clear();
      ++c.starts;
      c.current = std::move(monitor);
      return;
    }
  }
  if (ending) Stop(std::move(ending));
}

}  // namespace detail
}  // namespace lwos
