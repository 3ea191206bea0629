#pragma once
// The OS-information agent's data sets: "INFO_OS" (a name only), "DEVINFO_OUT" (display
// adapters with their modes and monitor devices, monitors, the monitors the system registry
// knows, the display configuration's names) and "DEVINFO_IN" (the capture devices). The agent
// owns and fills them under its exclusive hold; readers hold them shared.
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/runtime/base/list.h"
#include "core/runtime/capture/camera_device_desc.h"
#include "core/runtime/records/device_list_records.h"

namespace LWRunTimeEnvironement {

inline constexpr LWDataSetChannel kChannelOutDevice = 6;
inline constexpr LWDataSetChannel kChannelInDevice = 7;
inline constexpr LWDataSetChannel kChannelMonitorRecord = 14;
inline constexpr LWDataSetChannel kChannelRegistryMonitors = 21;
inline constexpr LWDataSetChannel kChannelDisplayNameSet = 25;
inline constexpr LWDataSetChannel kChannelDeviceListAddress = 83;

// Argument of channel 6: the adapter's position and the caller's adapter record. A write that
// appends after a position past the end writes the new position back here.
struct SLWOutDeviceAccess {
  int32_t index = 0;
  lw::SLWOutDevice* pDevice = nullptr;
};
// Argument of a channel 14 read.
struct SLWMonitorRecordAccess {
  int32_t index = 0;
  lw::SLWMonitorModeRecord* pRecord = nullptr;
};
// Argument of channel 7, with the same write-back as channel 6.
struct SLWCameraDeviceAccess {
  int32_t index = 0;
  lw::SLWCameraDeviceDesc* pDevice = nullptr;
};

// A capture device of "DEVINFO_IN" (a list node).
struct SLWCameraDeviceNode : lw::SLWCameraDeviceDesc {
  SLWCameraDeviceNode* next = nullptr;
  SLWCameraDeviceNode* previous = nullptr;
};
using OutDeviceList = lw::SLWList<lw::SLWOutDevice>;
using SLWOutDeviceList = OutDeviceList;  // the name the display set-up gives the adapter list
using CameraDeviceList = lw::SLWList<SLWCameraDeviceNode>;

class CLWDS_OSInfo : public CLWDataSet {
 public:
  CLWDS_OSInfo() { type = kDataSetTypeOSInfo; }
};

class CLWDS_OutDevices : public CLWDataSet {
 public:
  OutDeviceList adapters;
  lw::MonitorModeRecordArray monitors;
  lw::SLWMonitorRegistryList registryMonitors;
  lw::SLWDisplayNameSet displayNames;

  CLWDS_OutDevices() { type = kDataSetTypeOutDevices; }

  // Monitor array freed, adapter list and registry monitors cleared, display names emptied.
  int OnHalt(uint32_t timeout) override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;

 private:
  int WriteAdapter(const SLWOutDeviceAccess* access);
  // Stores a monitor record and links it with the adapter of the same device name.
  int StoreMonitor(lw::SLWMonitorModeRecord* record);
  // Frees the monitor array; no adapter keeps an address into it.
  void FreeMonitors();
};

class CLWDS_InDevices : public CLWDataSet {
 public:
  CameraDeviceList devices;

  CLWDS_InDevices() { type = kDataSetTypeInDevices; }

  // Clears the device list.
  int OnHalt(uint32_t timeout) override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

}  // namespace LWRunTimeEnvironement
