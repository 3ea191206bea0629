#pragma once
// The number of a display as the system names it ("\\.\DISPLAY3" is display 3), for file and
// element names of the export writers.
#include <cstddef>
#include <cstdint>

namespace lw {

struct SLWDeviceInfo;

// Reads the device name of a monitor (multibyte, terminated) into name; false when the monitor is
// unknown. The display layer registers the one that knows its monitors.
using MonitorDeviceNameLookup = bool (*)(int32_t monitorHandle, char* name, size_t capacity);

void SetMonitorDeviceNameLookup(MonitorDeviceNameLookup lookup);

// Without a monitor handle (the record's first word) the record's enumeration index iSysEnum;
// with one, the positive number after the last 'Y' of the monitor's device name, and
// iSysEnum + 1 in every other case. The resource number resID plays no part.
int32_t GetDisplayNumber(const SLWDeviceInfo& info);
int32_t GetDisplayNumber(const SLWDeviceInfo& info, MonitorDeviceNameLookup lookup);

}  // namespace lw
