#pragma once
// What the OS-information agent publishes about this PC's displays: one record per display
// adapter output with its modes and monitor devices, the monitors the system registry knows and
// the display configuration's path and mode names. The lists of "DEVINFO_OUT" hold them.
#include <cstddef>
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/runtime/base/list.h"
#include "core/runtime/records/display_devices.h"
#include "core/runtime/records/display_enumeration.h"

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

// What a monitor reports about itself: one record per monitor model (a list node), with the
// instances of that model (one per output that showed it) and what its EDID block says.
// Parse flags (fEdid).
inline constexpr uint32_t kEdidParsed = 0x01;
inline constexpr uint32_t kEdidDetailedTiming = 0x02;
inline constexpr uint32_t kEdidSerialText = 0x04;
inline constexpr uint32_t kEdidMonitorName = 0x08;
inline constexpr uint32_t kEdidText = 0x10;
inline constexpr uint32_t kEdidRangeLimits = 0x20;

inline constexpr int kMonitorInstanceIdLength = 259;
inline constexpr int kMonitorInstanceKeyLength = 256;
inline constexpr int kMonitorHardwareIdLength = 512;
inline constexpr int32_t kMonitorRecordSizeWord = 1328;

// A standard timing of the EDID (28 bytes).
struct SLWMonitorTiming {
  int32_t width;
  int32_t height;
  int32_t bits;  // 32
  int32_t refresh;
  float aspect;
  int32_t zero[2];
};
static_assert(sizeof(SLWMonitorTiming) == 28);

// One instance of a monitor model: connected flag, instance id (the monitor device id: hardware
// id, a backslash and the driver text) and the instance key's name.
struct SLWMonitorInstance {
  int32_t bConnected;
  char16_t id[kMonitorInstanceIdLength];
  char16_t keyName[kMonitorInstanceKeyLength];
};

struct SLWMonitorRecord {
  int32_t bValid = 0;  // 1 once an EDID block was read
  uint32_t fEdid = 0;
  int32_t iActiveInstance = -1;  // first connected instance, -1 none
  int32_t qActiveInstances = 0;
  int32_t iModelKey = 0;
  uint32_t dwCapabilities = 0;
  char16_t hardwareId[kMonitorHardwareIdLength] = {};
  uint8_t edidVersion = 0;
  uint8_t edidRevision = 0;
  int32_t qMaxWidthCm = 0;
  int32_t qMaxHeightCm = 0;
  int32_t bDigital = 0;
  char monitorName[kDisplayNameLength] = {};
  char serialText[kDisplayNameLength] = {};
  char asciiText[kDisplayNameLength] = {};
  int32_t prefWidth = 0;
  int32_t prefHeight = 0;
  int32_t prefBits = 0;
  int32_t prefRefresh = 0;
  float prefAspect = 0.0f;
  int32_t bInterlaced = 0;
  uint16_t pixelClock = 0;  // 10 kHz
  int32_t minVRate = 0;
  int32_t maxVRate = 0;
  int32_t minHRateKHz = 0;
  int32_t maxHRateKHz = 0;
  int32_t maxPixelClockMHz = 0;
  int32_t iSizeWord = kMonitorRecordSizeWord;
  SLWArray<uint8_t> edid;
  SLWArray<SLWMonitorTiming> standardTimings;
  SLWArray<SLWMonitorInstance> instances;
  char modelKey[kDisplayNameLength] = {};
  // From the EDID: a projector states no screen size (both size bytes 0), a panel does; the
  // record is supported when its EDID is of a structure this core reads (1.0 to 1.4).
  int32_t bProjector = 0;
  int32_t bSupported = 0;
  SLWMonitorRecord* next = nullptr;
  SLWMonitorRecord* previous = nullptr;

  SLWMonitorRecord() = default;
  SLWMonitorRecord(const SLWMonitorRecord&) = delete;
  SLWMonitorRecord& operator=(const SLWMonitorRecord&) = delete;

  // Arrays first, then the fields; false (this record cleared) when an array cannot be copied.
  // Links stay.
  bool CopyFrom(const SLWMonitorRecord& source);
  // Arrays freed, every field before the size word zero, iActiveInstance -1. Links stay.
  void Clear();
  // 1 when one of the instances' ids equals id (at most 259 characters compared).
  bool HoldsId(const char16_t* id) const;
};
// The fields before the size word are the record's fixed part.
static_assert(offsetof(SLWMonitorRecord, iSizeWord) == kMonitorRecordSizeWord);
using SLWRegistryMonitor = SLWMonitorRecord;

// The monitor list of "DEVINFO_OUT" (channel 21).
struct SLWMonitorList {
  union {
    int32_t bValid = 0;  // 1 when at least one record was kept
    int32_t bFound;
  };
  SLWList<SLWMonitorRecord> monitors;
  char szName[kDisplayNameLength] = {};
  int32_t iWords[2] = {};

  SLWMonitorList() = default;
  SLWMonitorList(const SLWMonitorList&) = delete;
  SLWMonitorList& operator=(const SLWMonitorList&) = delete;

  // Records, name and valid flag; false (records freed, valid flag 0) when memory runs out.
  bool CopyFrom(const SLWMonitorList& source);
  // Records freed, valid flag 0.
  void Clear();
};
using SLWMonitorRegistryList = SLWMonitorList;

// One path of the display configuration, by name.
struct SLWDisplayPathName {
  char name[kDisplayNameLength];
};
// One mode of the display configuration (the platform's mode record).
struct SLWDisplayConfigMode {
  uint8_t bytes[64];
};

// One snapshot of the display configuration.
inline constexpr int32_t kTopologyInternal = 0;
inline constexpr int32_t kTopologyClone = 1;
inline constexpr int32_t kTopologyExtend = 2;
inline constexpr int32_t kTopologyExternal = 3;
inline constexpr int32_t kTopologyNone = 4;

struct SLWDisplayNameSet {
  union {
    int32_t tQuery = 0;  // 0 empty, else the query type that filled it (1..3)
    int32_t tKind;
  };
  union {
    int32_t tTopology = kTopologyNone;
    int32_t iWord4;
  };
  int32_t iWord8 = 8;  // size word
  SLWArray<SLWDisplayPathName> paths;
  SLWArray<SLWDisplayConfigMode> modes;
  char szName[kDisplayNameLength] = {};
  int32_t iWords[2] = {};

  SLWDisplayNameSet() = default;
  SLWDisplayNameSet(const SLWDisplayNameSet&) = delete;
  SLWDisplayNameSet& operator=(const SLWDisplayNameSet&) = delete;

  bool IsValid() const { return tQuery >= 1 && tQuery <= 3; }
  // A copy of source; false when an array cannot be copied, this set then cleared.
  bool CopyFrom(const SLWDisplayNameSet& source);
  // CopyFrom (1, or 0 after clearing); a null source empties the arrays' counts, tQuery 0,
  // tTopology 4 and gives 1.
  int CopyOrReset(const SLWDisplayNameSet* source);
  // Both arrays freed, tQuery 0, tTopology 4.
  void Clear();
  // Both arrays freed.
  void Release();
};
}  // namespace lw
