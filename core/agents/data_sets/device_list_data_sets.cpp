/*
 * Keeps the display adapters, monitors, registry monitors, display names and capture devices, and
 * serves them through numbered channel reads and writes. Adapters and monitor records point at
 * each other, so the paths that move or free the monitor array also repair or reset the adapters'
 * side. The link is made only while a monitor is stored, which means its adapter has to be written
 * first. Answers are 1 for success, -1 for bad input or failure, and 0 for a refused writer or an
 * address read without destination.
 */
#include "core/agents/data_sets/device_list_data_sets.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace LWRunTimeEnvironement {

namespace {

// Stores the address of a member for the caller; 0 without destination.
template <typename T>
int StoreAddress(T* member, void* destination) {
  if (destination == nullptr) return 0;
  std::memcpy(destination, &member, sizeof(member));
  return 1;
}

// The appending writes of channels 6 and 7: a position past the end is replaced by the one the
// record got. The argument block is the caller's, given for this write-back.
template <typename Access>
void WriteBackPosition(const Access* access, int32_t position) {
  // With three records stored, index 9 appends at position 3 and is changed to 3; index 3 is
  // already right and stays.
  if (access->index > position) const_cast<Access*>(access)->index = position;
}

}  // namespace

// ---- DEVINFO_OUT

void CLWDS_OutDevices::FreeMonitors() {
  monitors.Reserve(0, false);
  for (lw::SLWOutDevice* a = adapters.head; a != nullptr; a = a->next) {
    a->pMonitor = nullptr;
    a->iMonitor = -1;
  }
}

int CLWDS_OutDevices::OnHalt(uint32_t) {
  FreeMonitors();
  adapters.Clear();
  registryMonitors.Clear();
  displayNames.Clear();
  return 1;
}

int CLWDS_OutDevices::WriteAdapter(const SLWOutDeviceAccess* access) {
  lw::SLWOutDevice* record = access->pDevice;
  if (record == nullptr || access->index < 0) return -1;
  // The name is converted in the caller's own record, before the copy, and is the key by which
  // StoreMonitor later finds this adapter.
  record->StoreName();
  if (access->index < adapters.Count()) {
    return adapters.GetAt(access->index)->CopyFrom(*record) ? 1 : -1;
  }
  try {
    // The node is filled before it joins the list, so a failed copy is freed by the unique_ptr and
    // leaves the list as it was.
    auto node = std::make_unique<lw::SLWOutDevice>();
    if (!node->CopyFrom(*record)) return -1;
    adapters.PushBack(node.release());
  } catch (const std::bad_alloc&) {
    return -1;
  }
  WriteBackPosition(access, adapters.Count() - 1);
  return 1;
}

int CLWDS_OutDevices::StoreMonitor(lw::SLWMonitorModeRecord* record) {
  // The 8-bit name is the key of both searches below: it selects the adapter and tells whether
  // this monitor is already stored.
  lw::StoreNarrowName(record->monitor.szDevice, 32, record->szMonitorName);
  lw::SLWOutDevice* adapter = adapters.head;
  while (adapter != nullptr && !lw::FixedTextEquals(adapter->szName, record->szMonitorName)) {
    adapter = adapter->next;
  }
  // Without a match the adapter is null and the record is stored unlinked; a later adapter write
  // does not look for it.
  lw::SetMonitorAdapter(record, adapter);

  lw::SLWMonitorModeRecord* stored = nullptr;
  int32_t position = -1;
  for (int32_t i = 0; i < monitors.Count(); ++i) {
    if (lw::FixedTextEquals(monitors[i].szMonitorName, record->szMonitorName)) {
      stored = &monitors[i];
      position = i;
      break;
    }
  }
  if (stored != nullptr) {
    *stored = *record;
    // The assignment brought the caller's iIndex along, so the real position is put back. The
    // array has not moved, so the other adapters' addresses still hold.
    stored->iIndex = position;
  } else {
    // Appending may move the records: every adapter finds its record again by position.
    for (int32_t i = 0; i < monitors.Count(); ++i) monitors[i].iIndex = i;
    // Positions must be worked out while the old array still exists: an adapter pointing at the
    // third record gets 2, and one pointing outside the array gets -1.
    for (lw::SLWOutDevice* a = adapters.head; a != nullptr; a = a->next) {
      const bool inside =
          a->pMonitor != nullptr && a->pMonitor >= monitors.begin() && a->pMonitor < monitors.end();
      a->iMonitor = inside ? static_cast<int32_t>(a->pMonitor - monitors.begin()) : -1;
    }
    position = monitors.Count();
    try {
      stored = monitors.PushBackAddress(*record);
    } catch (const std::bad_alloc&) {
      stored = nullptr;
    }
    // A record that cannot be stored is reported; the earlier ones stay where they were.
    if (stored == nullptr) return -1;
    stored->iIndex = position;
    // Positions are turned back into addresses in the array as it is now; -1 becomes null.
    for (lw::SLWOutDevice* a = adapters.head; a != nullptr; a = a->next) {
      a->pMonitor = a->iMonitor >= 0 ? monitors.At(a->iMonitor) : nullptr;
    }
  }
  // Linked last, when the final address of the record is known in both cases.
  if (adapter != nullptr) {
    adapter->pMonitor = stored;
    adapter->iMonitor = position;
  }
  return 1;
}

int CLWDS_OutDevices::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  switch (channel) {
    case kChannelOutDevice: {
      if (destination == nullptr) return -1;
      const auto* access = static_cast<const SLWOutDeviceAccess*>(destination);
      // An index outside the list gives null here, so reads need no range check of their own,
      // unlike writes, where an index past the end means append.
      lw::SLWOutDevice* adapter = adapters.GetAt(access->index);
      if (adapter == nullptr || access->pDevice == nullptr) return -1;
      return access->pDevice->CopyFrom(*adapter) ? 1 : -1;
    }
    case kChannelMonitorRecord: {
      if (destination == nullptr) return -1;
      const auto* access = static_cast<const SLWMonitorRecordAccess*>(destination);
      const lw::SLWMonitorModeRecord* record = monitors.At(access->index);
      if (record == nullptr || access->pRecord == nullptr) return -1;
      *access->pRecord = *record;
      return 1;
    }
    case kChannelRegistryMonitors:
      return StoreAddress(&registryMonitors, destination);
    case kChannelDisplayNameSet:
      // A null destination is a question rather than an error on this channel: is the stored set
      // valid?
      if (destination == nullptr) return displayNames.IsValid() ? 1 : 0;
      return static_cast<lw::SLWDisplayNameSet*>(destination)->CopyFrom(displayNames) ? 1 : -1;
    case kChannelDeviceListAddress:
      return StoreAddress(&adapters, destination);
    default:
      return -1;
  }
}

int CLWDS_OutDevices::WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) {
  switch (channel) {
    case kChannelOutDevice:
      if (source == nullptr) {
        // The monitors go too, because their records hold the addresses of the adapters being
        // cleared.
        FreeMonitors();
        adapters.Clear();
        return 1;
      }
      return WriteAdapter(static_cast<const SLWOutDeviceAccess*>(source));
    // A write takes the monitor record itself and finds its place by name, whereas a read takes an
    // access block with a position.
    case kChannelMonitorRecord:
      if (source == nullptr) {
        FreeMonitors();
        return 1;
      }
      // The caller's record gets its 8-bit name and adapter address, as the stored copy.
      return StoreMonitor(const_cast<lw::SLWMonitorModeRecord*>(
          static_cast<const lw::SLWMonitorModeRecord*>(source)));
    case kChannelRegistryMonitors:
      // The owner check comes before the null check, so another agent can neither replace nor
      // clear the list.
      if (writer != pOwner) return 0;
      if (source == nullptr) {
        registryMonitors.Clear();
        return 1;
      }
      return registryMonitors.CopyFrom(*static_cast<const lw::SLWMonitorRegistryList*>(source))
                 ? 1
                 : -1;
    case kChannelDisplayNameSet:
      if (writer != pOwner) return 0;
      if (source == nullptr) {
        displayNames.Clear();
        return 1;
      }
      return displayNames.CopyFrom(*static_cast<const lw::SLWDisplayNameSet*>(source)) ? 1 : -1;
    default:
      return -1;
  }
}

// ---- DEVINFO_IN

int CLWDS_InDevices::OnHalt(uint32_t) {
  devices.Clear();
  return 1;
}

int CLWDS_InDevices::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  switch (channel) {
    case kChannelInDevice: {
      if (destination == nullptr) return -1;
      const auto* access = static_cast<const SLWCameraDeviceAccess*>(destination);
      SLWCameraDeviceNode* node = devices.GetAt(access->index);
      if (node == nullptr || access->pDevice == nullptr) return -1;
      return access->pDevice->CopyFrom(*node) ? 1 : -1;
    }
    case kChannelDeviceListAddress:
      return StoreAddress(&devices, destination);
    default:
      return -1;
  }
}

int CLWDS_InDevices::WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent*) {
  if (channel != kChannelInDevice) return -1;
  if (source == nullptr) {
    devices.Clear();
    return 1;
  }
  const auto* access = static_cast<const SLWCameraDeviceAccess*>(source);
  // Only a negative index is refused; one equal to or beyond the count falls through to the append
  // below.
  if (access->pDevice == nullptr || access->index < 0) return -1;
  if (access->index < devices.Count()) {
    return devices.GetAt(access->index)->CopyFrom(*access->pDevice) ? 1 : -1;
  }
  try {
    auto node = std::make_unique<SLWCameraDeviceNode>();
    if (!node->CopyFrom(*access->pDevice)) return -1;
    devices.PushBack(node.release());
  } catch (const std::bad_alloc&) {
    return -1;
  }
  WriteBackPosition(access, devices.Count() - 1);
  return 1;
}

}  // namespace LWRunTimeEnvironement
