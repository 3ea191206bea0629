#include "core/runtime/display/display_number.h"

#include <atomic>
#include <climits>
#include <cstring>

#include "core/runtime/records/calibration_defaults.h"

namespace lw {

namespace {

std::atomic<MonitorDeviceNameLookup> registeredLookup{nullptr};

// The positive decimal number that makes up all of text, or 0.
int32_t PositiveNumber(const char* text) {
  if (*text == '\0') return 0;
  int64_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
    value = value * 10 + (*c - '0');
    if (value > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(value);
}

}  // namespace

void SetMonitorDeviceNameLookup(MonitorDeviceNameLookup lookup) {
  registeredLookup = lookup;
}

int32_t GetDisplayNumber(const SLWDeviceInfo& info) {
  return GetDisplayNumber(info, registeredLookup.load());
}

int32_t GetDisplayNumber(const SLWDeviceInfo& info, MonitorDeviceNameLookup lookup) {
  // Without a monitor the enumeration index stands for the number as it is.
  if (info.iWord0 == 0) return info.iSysEnum;
  char name[64] = {};
  if (lookup != nullptr && lookup(info.iWord0, name, sizeof(name) - 1)) {
    name[sizeof(name) - 1] = '\0';
    if (const char* y = std::strrchr(name, 'Y'); y != nullptr) {
      if (const int32_t number = PositiveNumber(y + 1); number > 0) return number;
    }
  }
  return info.iSysEnum + 1;
}

}  // namespace lw
