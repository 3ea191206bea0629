#pragma once
// What the OS-information agent publishes about this PC's displays: one record per display
// adapter output with its modes and monitor devices, the monitors the system registry knows and
// the display configuration's path and mode names. The lists of "DEVINFO_OUT" hold them.
#include <cstdint>

#include "core/runtime/array.h"
#include "core/runtime/display_devices.h"
#include "core/runtime/display_enumeration.h"
#include "core/runtime/list.h"

namespace lw {

inline constexpr uint32_t kDisplayDeviceDescSize = sizeof(SLWOSDisplayDeviceDesc);  // 840

// A wide name of at most `length` units (terminated or filled to the end) as a zero-terminated
// 8-bit name of 72 bytes; a name that does not fit is cut at a character boundary.
void StoreNarrowName(const char16_t* wide, size_t length, char (&name)[kDisplayNameLength]);

// Monitor devices of an adapter, each set up with its description's size word.
inline void InitMonitorDevice(OSDisplayDevice& device) {
  device.Init();
}
using MonitorDeviceArray =
    SLWArray<OSDisplayDevice, ElementsInitializedBy<OSDisplayDevice, InitMonitorDevice>>;

// Monitor records, each reset (size words, defaults) when the array grows.
inline void InitMonitorModeRecord(SLWMonitorModeRecord& record) {
  ResetMonitorModeRecord(&record);
}
using MonitorModeRecordArray =
    SLWArray<SLWMonitorModeRecord,
             ElementsInitializedBy<SLWMonitorModeRecord, InitMonitorModeRecord>>;

// One display adapter output (a list node).
struct SLWOutDevice {
  SLWOSDisplayDeviceDesc device;
  int32_t index;
  SLWArray<SLWOSDisplayMode> modes;
  MonitorDeviceArray monitorDevices;  // state word: the monitor device's selection word
  int32_t qSelectedMonitors;
  int32_t qActiveMonitors;
  int32_t bSelected;
  SLWMonitorModeRecord* pMonitor;   // this adapter's record in the monitor array, null none
  int32_t iMonitor;                 // its position there, -1 none
  char szName[kDisplayNameLength];  // the device name in 8-bit characters
  SLWOutDevice* next = nullptr;
  SLWOutDevice* previous = nullptr;

  SLWOutDevice() { Reset(); }
  SLWOutDevice(const SLWOutDevice&) = delete;
  SLWOutDevice& operator=(const SLWOutDevice&) = delete;

  // Everything zero, index -1, size words 840, no modes and monitor devices (storage kept), no
  // monitor record. Links stay.
  void Reset();
  // Plain part, modes, monitor devices, words and name; links stay. False (this record
  // unchanged) when an array cannot be copied.
  bool CopyFrom(const SLWOutDevice& source);
  // The device's wide name into szName.
  void StoreName() { StoreNarrowName(device.DeviceName, 32, szName); }
};

// The address of the adapter a monitor record belongs to; the record keeps it in its two
// words after the mode, where the adapter list puts it.
SLWOutDevice* MonitorAdapter(const SLWMonitorModeRecord& record);
void SetMonitorAdapter(SLWMonitorModeRecord* record, const SLWOutDevice* adapter);

// One monitor the system registry lists (a list node): one hardware id with the device ids of
// its instances and what its EDID says.
inline constexpr int kRegistryMonitorIdLength = 259;
inline constexpr int kRegistryMonitorIds = 8;
inline constexpr uint32_t kRegistryMonitorEdid = 0x1;  // an EDID was read
inline constexpr uint32_t kRegistryMonitorSize = 0x2;  // the size words hold its image size
inline constexpr uint32_t kRegistryMonitorName = 0x8;  // name holds its model name
struct SLWRegistryMonitor {
  char name[kDisplayNameLength] = {};  // the monitor's model name
  int32_t bValid = 0;
  uint32_t fFlags = 0;
  int32_t size[2] = {};  // width and height in millimetres
  int32_t qIds = 0;
  char16_t ids[kRegistryMonitorIds][kRegistryMonitorIdLength + 1] = {};
  SLWRegistryMonitor* next = nullptr;
  SLWRegistryMonitor* previous = nullptr;

  // 1 when one of the instances' device ids equals id (at most 259 characters compared).
  bool HoldsId(const char16_t* id) const;
};

struct SLWMonitorRegistryList {
  int32_t bFound = 0;  // 1 when the registry listed at least one monitor
  int32_t iWord4 = 0;
  SLWList<SLWRegistryMonitor> monitors;
  char szName[kDisplayNameLength] = {};
  int32_t iWords[2] = {};

  SLWMonitorRegistryList() = default;
  SLWMonitorRegistryList(const SLWMonitorRegistryList&) = delete;
  SLWMonitorRegistryList& operator=(const SLWMonitorRegistryList&) = delete;

  // Found flag, entries and name; false (entries freed, found flag 0) when memory runs out.
  bool CopyFrom(const SLWMonitorRegistryList& source);
  // Entries freed, found flag 0.
  void Clear();
};

// One path of the display configuration, by name.
struct SLWDisplayPathName {
  char name[kDisplayNameLength];
};
// One mode of the display configuration (the platform's mode record).
struct SLWDisplayConfigMode {
  uint8_t bytes[64];
};

struct SLWDisplayNameSet {
  int32_t tKind = 0;  // 1..3 a valid set
  int32_t iWord4 = 0;
  int32_t iWord8 = 0;
  SLWArray<SLWDisplayPathName> paths;
  SLWArray<SLWDisplayConfigMode> modes;
  char szName[kDisplayNameLength] = {};
  int32_t iWords[2] = {};

  SLWDisplayNameSet() = default;
  SLWDisplayNameSet(const SLWDisplayNameSet&) = delete;
  SLWDisplayNameSet& operator=(const SLWDisplayNameSet&) = delete;

  bool IsValid() const { return tKind >= 1 && tKind <= 3; }
  // A copy of source; false when an array cannot be copied, this set then released.
  bool CopyFrom(const SLWDisplayNameSet& source);
  // Counts 0 (storage kept), kind word and word 4 zero.
  void Clear();
  // Both arrays freed, every word zero, name empty.
  void Release();
};

}  // namespace lw
