/*
 * Keeps one process-wide table of back-ends and listeners and serves listing, opening and arrival
 * reports from it. The table's mutex is held only to change or copy its contents; back-ends and
 * listeners are called after it is released, so they may call these functions themselves.
 * Registering or unregistering a back-end becomes one notification for each device it lists at
 * that moment. Control rounding is plain arithmetic that does not touch the table.
 */
#include "platform/capture/capture_device.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace lwos::capture {
namespace {

struct Registry {
  std::mutex mutex;
  // Shared ownership lets a copied list keep a back-end alive even if another thread unregisters
  // it meanwhile.
  std::vector<std::shared_ptr<CaptureBackend>> backends;
  std::map<int32_t, DeviceListener> listeners;
  int32_t nextListener = 1;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry();  // outlives every static that may still use it
  return *registry;
}

// Copies the listeners in id order. A listener removed after the copy can still be called by that
// notification, so what it captures must outlive the call.
std::vector<DeviceListener> Listeners() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<DeviceListener> out;
  for (const auto& [id, listener] : r.listeners) out.push_back(listener);
  return out;
}

// Folds only A to Z; other characters must match exactly.
bool SamePath(const std::u16string& a, const std::u16string& b) {
  const auto lower = [](char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
  };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

}  // namespace

// The minimum must not exceed the maximum, as std::clamp requires.
int32_t ClampControl(const ControlInfo& control, int64_t value) {
  int64_t v = std::clamp<int64_t>(value, control.minimum, control.maximum);
  if (control.step > 1) {
    // Steps count from the minimum, and half a step is added to round to the nearest: with minimum
    // 10 and step 5, 13 gives (3 + 2) / 5 = 1 step, so 15.
    const int64_t steps = (v - control.minimum + control.step / 2) / control.step;
    // Rounding up can pass a maximum that is not on a step: in 0 to 7 by 4, 7 rounds to 8 and is
    // cut back to 7.
    v = std::min<int64_t>(control.minimum + steps * control.step, control.maximum);
  }
  return static_cast<int32_t>(v);
}

void RegisterCaptureBackend(std::shared_ptr<CaptureBackend> backend) {
  if (!backend) return;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.backends.push_back(backend);
  }
  // Runs outside the block above because NotifyCaptureDevice locks the same mutex, which is not
  // recursive.
  for (const CaptureDeviceInfo& device : backend->Devices()) NotifyCaptureDevice(device, true);
}

void UnregisterCaptureBackend(const CaptureBackend* backend) {
  std::shared_ptr<CaptureBackend> removed;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = std::find_if(r.backends.begin(), r.backends.end(),
                                 [&](const auto& b) { return b.get() == backend; });
    if (it == r.backends.end()) return;
    removed = *it;
    r.backends.erase(it);
  }
  // The back-end has already left the list when listeners hear of the removal, and the local
  // pointer keeps it alive until they have.
  for (const CaptureDeviceInfo& device : removed->Devices()) NotifyCaptureDevice(device, false);
}

std::vector<CaptureDeviceInfo> EnumerateCaptureDevices() {
  std::vector<std::shared_ptr<CaptureBackend>> backends;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    backends = r.backends;
  }
  std::vector<CaptureDeviceInfo> devices;
  for (const auto& b : backends) {
    for (CaptureDeviceInfo& d : b->Devices()) devices.push_back(std::move(d));
  }
  return devices;
}

std::unique_ptr<CaptureDevice> OpenCaptureDevice(const std::u16string& path) {
  std::vector<std::shared_ptr<CaptureBackend>> backends;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    backends = r.backends;
  }
  for (const auto& b : backends) {
    for (const CaptureDeviceInfo& d : b->Devices()) {
      // The back-end gets its own spelling of the path, not the caller's. The first match decides:
      // a null from its Open is returned without asking later back-ends.
      if (SamePath(d.path, path)) return b->Open(d.path);
    }
  }
  return nullptr;
}

int32_t AddCaptureDeviceListener(DeviceListener listener) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const int32_t id = r.nextListener++;
  r.listeners.emplace(id, std::move(listener));
  return id;
}

void RemoveCaptureDeviceListener(int32_t id) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.listeners.erase(id);
}

void NotifyCaptureDevice(const CaptureDeviceInfo& device, bool arrived) {
  for (const DeviceListener& listener : Listeners()) listener(device, arrived);
}

}  // namespace lwos::capture
