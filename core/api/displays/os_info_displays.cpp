/*
 * Turns a snapshot of the X server's displays into the adapter, monitor, identification and
 * display-configuration records, and then decides which monitor each output shows. The fill and
 * read functions depend only on the snapshot and their arguments, so they can run in any order
 * among themselves. ResolveMonitorsToOutputs must come last: it works on finished adapter records
 * whose pMonitor links the caller has set, and looks up sizes and names in the identification
 * list. It matches entries by the state flags and device ids that FillOutDevice wrote, so a change
 * to those texts or flags also changes the matching.
 */
#include "core/api/displays/os_info_displays.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "core/api/displays/monitor_edid.h"
#include "core/runtime/base/fixed_text.h"
#include "core/runtime/display/display_modes.h"
#include "platform/display/display_identity.h"
#include "platform/os/utf_text.h"

namespace lw {

namespace {

using lwos::display::DisplayDevice;
using lwos::display::DisplayMode;
using lwos::display::DisplaySnapshot;

// Copies UTF-8 text into a fixed field, cutting it at a character boundary and leaving the rest
// zero. With N = 4 and "ab" followed by a three-byte character, n starts at 3, which falls on a
// continuation byte, and steps back to 2, so "ab" is stored.
template <size_t N>
void StoreNarrow(char (&field)[N], std::string_view text) {
  std::memset(field, 0, sizeof(field));
  // One byte stays reserved for the terminator, which the memset has already written.
  size_t n = std::min(text.size(), N - 1);
  // Never end inside a multi-byte sequence.
  if (n < text.size()) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(field, text.data(), n);
}

// Compares two fixed fields up to the first terminator and ignores what lies behind it. "AB"
// against "ABC" stops at i = 2 with 0 against C and differs; fields filled to the end without a
// terminator are equal when all N units match. Case counts, and two empty fields are equal.
template <size_t N>
bool SameWide(const char16_t (&a)[N], const char16_t (&b)[N]) {
  size_t i = 0;
  while (i < N && a[i] != 0 && a[i] == b[i]) ++i;
  return i == N || a[i] == b[i];
}

bool IsActiveEntry(const OSDisplayDevice& entry) {
  return (entry.desc.StateFlags & kDisplayDeviceActive) != 0;
}

int32_t CountActive(const SLWOutDevice& adapter) {
  int32_t n = 0;
  for (int32_t i = 0; i < adapter.monitorDevices.count; ++i) {
    if (IsActiveEntry(adapter.monitorDevices.data[i])) ++n;
  }
  return n;
}

// Finds the adapter's entry with the same DeviceID as the given monitor, or null. The pointer
// leads into the adapter's own array, so appending to that array can invalidate it.
OSDisplayDevice* FindMonitorEntry(SLWOutDevice* adapter, const OSDisplayDevice& monitor,
                                  bool activeOnly) {
  for (int32_t i = 0; i < adapter->monitorDevices.count; ++i) {
    OSDisplayDevice& entry = adapter->monitorDevices.data[i];
    if (activeOnly && !IsActiveEntry(entry)) continue;
    if (SameWide(entry.desc.DeviceID, monitor.desc.DeviceID)) return &entry;
  }
  return nullptr;
}

// Records the choice in both places that must agree: the entry's iState, which FirstMarked reads
// later, and the adapter's count and kind. The count is set to 1, not raised, so this suits an
// adapter with no mark yet.
void Mark(SLWOutDevice* adapter, OSDisplayDevice* entry, int32_t kind) {
  entry->iState = 1;
  adapter->qSelectedMonitors = 1;
  adapter->bSelected = kind;
}

OSDisplayDevice* FirstMarked(SLWOutDevice* adapter) {
  for (int32_t i = 0; i < adapter->monitorDevices.count; ++i) {
    if (adapter->monitorDevices.data[i].iState != 0) return &adapter->monitorDevices.data[i];
  }
  return nullptr;
}

}  // namespace

// Clears the record first, so fields without a source in the snapshot are zero. The colour depth
// comes from the caller because the snapshot keeps one value for all displays, not one per mode.
void FillDisplayMode(const DisplayDevice& device, const DisplayMode& mode, uint32_t bitsPerPixel,
                     int32_t x, int32_t y, SLWOSDisplayMode* record) {
  std::memset(record, 0, sizeof(*record));
  StoreFixedText(record->dmDeviceName, device.deviceName);
  record->dmSize = kOSDisplayModeSize;
  record->dmFields = kDisplayModeFields;
  record->dmPositionX = x;
  record->dmPositionY = y;
  record->dmBitsPerPel = bitsPerPixel;
  record->dmPelsWidth = mode.width;
  record->dmPelsHeight = mode.height;
  record->dmDisplayFlags = mode.Interlaced() ? kDisplayModeInterlaced : 0;
  record->dmDisplayFrequency = mode.RefreshHz();
}

// Each display device becomes an adapter record with a single monitor entry. On false the record
// may be partly filled, so the caller must not use it.
bool FillOutDevice(const DisplaySnapshot& snapshot, const DisplayDevice& device, int32_t index,
                   SLWOutDevice* record) {
  record->Reset();
  record->index = index;
  SLWOSDisplayDeviceDesc& desc = record->device;
  StoreFixedText(desc.DeviceName, device.deviceName);
  // The output can be absent from the snapshot; the monitor name then stands in for the output
  // name in both texts below.
  const lwos::display::DisplayOutput* output = snapshot.FindOutput(device.outputId);
  const std::u16string outputName =
      lwos::Utf8ToUtf16(output != nullptr ? output->name : device.monitorName);
  StoreFixedText(desc.DeviceString, u"X display output " + outputName);
  // ResolveMonitorsToOutputs takes records with equal DeviceID as outputs of one adapter, so a
  // change to this text changes which records it pairs.
  StoreFixedText(desc.DeviceID, u"XRANDR\\" + outputName);
  desc.StateFlags =
      (device.attached ? kDisplayDeviceActive : 0) | (device.primary ? kDisplayDevicePrimary : 0);
  try {
    for (const DisplayMode& mode : device.modes) {
      SLWOSDisplayMode* slot = record->modes.AddNew();
      if (slot == nullptr) return false;
      // Listed modes have no place on the desktop, hence position 0, 0; FillMonitorRecord gives
      // the current mode its real position.
      FillDisplayMode(device, mode, snapshot.bitsPerPixel, 0, 0, slot);
    }
    OSDisplayDevice* monitor = record->monitorDevices.AddNew();
    if (monitor == nullptr) return false;
    monitor->Init();
    StoreFixedText(monitor->desc.DeviceName, device.deviceName + u"\\Monitor0");
    const std::string& model = device.edidInfo.modelName;
    StoreFixedText(monitor->desc.DeviceString, model.empty()
                                                   ? std::u16string(u"Generic PnP Monitor")
                                                   : lwos::Utf8ToUtf16(model));
    // The monitor entry is flagged attached in either case, but active only when the display is in
    // use. CountActive and the matching below look at the active bit alone.
    monitor->desc.StateFlags =
        kDisplayDeviceAttached | (device.attached ? kDisplayDeviceActive : 0);
    StoreFixedText(monitor->desc.DeviceID, device.monitorDeviceId);
    std::u16string interfaceName = device.monitorInterfaceName;
    // Caps the name at 127 UTF-16 units before it is parsed.
    interfaceName.resize(std::min<size_t>(interfaceName.size(), 127));
    monitor->interfaceName.Parse(interfaceName.c_str());
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Agrees with the one entry added above; ResolveMonitorsToOutputs counts again from the flags.
  record->qActiveMonitors = device.attached ? 1 : 0;
  return true;
}

void FillMonitorRecord(const DisplaySnapshot& snapshot, const DisplayDevice& device,
                       SLWMonitorModeRecord* record) {
  ResetMonitorModeRecord(record);
  record->iDisplay = static_cast<int32_t>(device.number);
  SLWOSMonitorInfo& info = record->monitor;
  const int32_t rect[4] = {device.bounds.left, device.bounds.top, device.bounds.right,
                           device.bounds.bottom};
  // Work area and monitor area are both the full bounds, so space taken by panels is not
  // subtracted.
  std::copy(rect, rect + 4, info.rcMonitor);
  std::copy(rect, rect + 4, info.rcWork);
  info.dwFlags = device.primary ? 1 : 0;
  StoreFixedText(info.szDevice, device.deviceName);
  FillDisplayMode(device, device.currentMode, snapshot.bitsPerPixel, device.bounds.left,
                  device.bounds.top, &record->mode);
}

namespace {

// A new record of model key `key` (the monitor's hardware id), its instances the devices of
// that id, the EDID of the first of them that has one. Null without memory.
SLWMonitorRecord* MakeMonitorRecord(const DisplaySnapshot& snapshot, const std::string& key,
                                    int32_t keyIndex) {
  // The caller owns the record that is returned and must delete it or put it in a list.
  SLWMonitorRecord* record = new (std::nothrow) SLWMonitorRecord();
  if (record == nullptr) return nullptr;
  StoreNarrow(record->modelKey, key);
  for (const DisplayDevice& device : snapshot.devices) {
    if (device.hardwareId != key) continue;
    SLWMonitorInstance* instance = record->instances.AddNew();
    if (instance == nullptr) {
      delete record;
      return nullptr;
    }
    *instance = SLWMonitorInstance{};
    instance->bConnected = device.attached ? 1 : 0;
    StoreFixedText(instance->id, device.monitorDeviceId);
    StoreFixedText(instance->keyName, lwos::Utf8ToUtf16(device.monitorName));
    if (device.attached) {
      // Set only while it is still negative, so the first attached instance stays the active one
      // even when several monitors of the model are attached. The index is count - 1 because the
      // instance has already been appended.
      if (record->iActiveInstance < 0) record->iActiveInstance = record->instances.count - 1;
      ++record->qActiveInstances;
    }
    // Once one device has supplied its EDID, the later ones still add their instances but do not
    // replace it. A device without EDID leaves the chance to the next.
    if (record->bValid != 0 || device.edid.empty()) continue;
    record->edid.count = 0;
    if (record->edid.Extend(static_cast<int32_t>(device.edid.size())) != 1) {
      delete record;
      return nullptr;
    }
    std::memcpy(record->edid.data, device.edid.data(), device.edid.size());
    record->iModelKey = keyIndex;
    record->dwCapabilities = 0;
    StoreFixedText(record->hardwareId, lwos::Utf8ToUtf16("MONITOR\\" + key));
    // Valid means that EDID bytes are present, not that they could be parsed;
    // ResolveMonitorsToOutputs therefore tests kEdidParsed as well.
    record->bValid = 1;
    ParseEdid(record);
  }
  return record;
}

}  // namespace

// Builds one record per monitor model in two passes: first the distinct hardware ids, then a
// record for each. Returns 0 with an emptied list for an invalid snapshot or when memory runs out.
int ReadMonitorList(const DisplaySnapshot& snapshot, SLWMonitorList* list) {
  list->Clear();
  if (!snapshot.valid) return 0;
  try {
    std::vector<std::string> keys;  // the model keys in the order the devices name them
    for (const DisplayDevice& device : snapshot.devices) {
      if (!device.hardwareId.empty() &&
          std::find(keys.begin(), keys.end(), device.hardwareId) == keys.end()) {
        keys.push_back(device.hardwareId);
      }
    }
    for (size_t k = 0; k < keys.size(); ++k) {
      // Monitors without a usable EDID carry this key; it is never read.
      if (keys[k] == lwos::display::kDefaultMonitorId) continue;
      // The index counts the skipped keys too: with keys A, the default id and B, the record of B
      // gets 2, not 1.
      SLWMonitorRecord* record = MakeMonitorRecord(snapshot, keys[k], static_cast<int32_t>(k));
      if (record == nullptr) {
        list->Clear();
        return 0;
      }
      // No device of this model had an EDID, so the record identifies nothing and is dropped.
      if (record->bValid == 0) {
        delete record;
        continue;
      }
      list->monitors.PushBack(record);
    }
  } catch (const std::bad_alloc&) {
    list->Clear();
    return 0;
  }
  // A snapshot without any identifiable monitor still returns 1; callers tell that case by bValid
  // being 0.
  list->bValid = list->monitors.Count() > 0 ? 1 : 0;
  return 1;
}

// Fills paths and modes side by side, so entry i of one belongs to entry i of the other. Returns 1
// on success, 0 for an invalid snapshot and -1 for a bad argument or lack of memory; a bad
// argument leaves the set as it was.
int QueryDisplayConfiguration(const DisplaySnapshot& snapshot, SLWDisplayNameSet* set,
                              int32_t queryType) {
  if (set == nullptr || queryType >= 4) return -1;
  set->paths.count = 0;
  set->modes.count = 0;
  // Cleared before the work and written again only on success, so a query that ends early does not
  // keep the type of the one before.
  set->tQuery = 0;
  set->tTopology = kTopologyNone;
  if (!snapshot.valid) return 0;
  try {
    for (const DisplayDevice& device : snapshot.devices) {
      // All paths (type 1) include the outputs that show nothing.
      if (!device.attached && queryType != 1) continue;
      SLWDisplayPathName* path = set->paths.AddNew();
      SLWDisplayConfigMode* mode = set->modes.AddNew();
      if (path == nullptr || mode == nullptr) {
        set->Clear();
        return -1;
      }
      StoreNarrow(path->name, lwos::Utf16ToUtf8(device.deviceName));
      // A source mode: width, height, pixel format, position x, y.
      const int32_t words[5] = {device.Width(), device.Height(),
                                static_cast<int32_t>(snapshot.bitsPerPixel), device.bounds.left,
                                device.bounds.top};
      std::memset(mode->bytes, 0, sizeof(mode->bytes));
      // The five words take the first 20 bytes and their order is the layout readers rely on; the
      // rest stays zero from the memset.
      std::memcpy(mode->bytes, words, sizeof(words));
    }
  } catch (const std::bad_alloc&) {
    set->Clear();
    return -1;
  }
  // X11 has no internal / clone / extend / external topology.
  set->tTopology = kTopologyNone;
  set->tQuery = queryType;
  return 1;
}

// Gathers the candidates and leaves the choice to PickDisplayMode. With a null or unknown device
// name it passes an empty list and no reference mode.
int FindDisplayMode(const DisplaySnapshot& snapshot, SLWOSDisplayMode* out,
                    const char16_t* deviceName, int32_t width, int32_t height, int32_t frequency) {
  std::vector<SLWOSDisplayMode> modes;
  SLWOSDisplayMode reference{};
  const DisplayDevice* device = nullptr;
  if (deviceName != nullptr) {
    for (const DisplayDevice& d : snapshot.devices) {
      if (d.deviceName == deviceName) device = &d;
    }
  }
  if (device != nullptr) {
    try {
      modes.resize(device->modes.size());
    } catch (const std::bad_alloc&) {
      // Without memory the search goes on with no candidates, and the current mode still serves as
      // reference.
      modes.clear();
    }
    for (size_t k = 0; k < modes.size(); ++k) {
      FillDisplayMode(*device, device->modes[k], snapshot.bitsPerPixel, 0, 0, &modes[k]);
      // The 0, 0 given to these modes is only a filler, so the position bit is removed; the
      // reference keeps it because its position is real.
      modes[k].dmFields &= ~kModePosition;
    }
    FillDisplayMode(*device, device->currentMode, snapshot.bitsPerPixel, device->bounds.left,
                    device->bounds.top, &reference);
  }
  return PickDisplayMode(out, modes.data(), static_cast<int32_t>(modes.size()),
                         device != nullptr ? &reference : nullptr, width, height, frequency);
}

int ApplyDisplayTopology(const SLWDisplayNameSet* set, int32_t topology) {
  if (set == nullptr || set->tQuery != 3 || topology < 0 || topology > 3) return 0;
  // The X server offers no topology switch to validate or apply.
  return 0;
}

// The record returned stays in the list, so it is valid only as long as the list is not cleared or
// rebuilt.
const SLWMonitorRecord* FindOutputDisplayById(const SLWMonitorList* list, const char16_t* id) {
  if (list == nullptr || list->bValid == 0 || id == nullptr) return nullptr;
  for (const SLWMonitorRecord* e = list->monitors.head; e != nullptr; e = e->next) {
    if (e->HoldsId(id)) return e;
  }
  return nullptr;
}

// Collects the outputs that share all active monitors of this adapter. True only when there are as
// many outputs as active monitors, so that each can be given its own: two outputs with the same
// two monitors resolve, three outputs with two do not. The set is filled in either case and begins
// with the adapter itself.
bool ResolveSharedMonitors(SLWList<SLWOutDevice>* adapters, SLWOutDevice* adapter,
                           std::vector<SLWOutDevice*>* set) {
  set->clear();
  set->push_back(adapter);
  const int32_t active = adapter->qActiveMonitors;
  bool after = false;
  for (SLWOutDevice* other = adapters->head; other != nullptr; other = other->next) {
    if (other == adapter) {
      after = true;
      continue;
    }
    // Only outputs behind this one in the list count, since the caller walks the list from the
    // head and has already dealt with the earlier ones.
    if (!after || other->pMonitor == nullptr || other->qActiveMonitors != active ||
        !SameWide(other->device.DeviceID, adapter->device.DeviceID)) {
      continue;
    }
    bool all = true;
    for (int32_t i = 0; i < adapter->monitorDevices.count && all; ++i) {
      const OSDisplayDevice& entry = adapter->monitorDevices.data[i];
      // Equal counts are not enough: every active monitor here must also be active on the other
      // output.
      if (IsActiveEntry(entry) && FindMonitorEntry(other, entry, true) == nullptr) all = false;
    }
    if (all) set->push_back(other);
  }
  return static_cast<int32_t>(set->size()) == active;
}

void ResolveMonitorsToOutputs(SLWList<SLWOutDevice>* adapters,
                              const SLWMonitorRegistryList* identification) {
  // Removes the marks of an earlier run and counts the active monitors anew, because all the
  // choices below rest on these counts.
  for (SLWOutDevice* a = adapters->head; a != nullptr; a = a->next) {
    for (int32_t i = 0; i < a->monitorDevices.count; ++i) a->monitorDevices.data[i].iState = 0;
    a->qSelectedMonitors = 0;
    a->bSelected = 0;
    a->qActiveMonitors = CountActive(*a);
  }
  std::vector<SLWOutDevice*> done;
  const auto isDone = [&done](const SLWOutDevice* a) {
    return std::find(done.begin(), done.end(), a) != done.end();
  };
  const auto excluded = [&](const SLWOutDevice* a) {
    return (a->device.StateFlags & kDisplayDeviceMirroring) != 0 || isDone(a);
  };
  for (SLWOutDevice* a = adapters->head; a != nullptr; a = a->next) {
    if (excluded(a) || a->pMonitor == nullptr) continue;
    // One active monitor leaves nothing to decide. The kind stored in bSelected tells the cases
    // apart: 1 for a definite match, 0 for a first guess, 2 for a monitor taken over from a
    // sibling.
    if (a->qActiveMonitors == 1) {
      for (int32_t i = 0; i < a->monitorDevices.count; ++i) {
        if (IsActiveEntry(a->monitorDevices.data[i])) {
          Mark(a, &a->monitorDevices.data[i], 1);
          break;
        }
      }
    } else if (a->qActiveMonitors > 1) {
      std::vector<SLWOutDevice*> set;
      if (ResolveSharedMonitors(adapters, a, &set)) {
        std::vector<const OSDisplayDevice*> active;
        for (int32_t i = 0; i < a->monitorDevices.count; ++i) {
          if (IsActiveEntry(a->monitorDevices.data[i]))
            active.push_back(&a->monitorDevices.data[i]);
        }
        // From the last output of the set to the first, with the monitors in their order.
        for (size_t k = 0; k < set.size() && k < active.size(); ++k) {
          // With outputs A, B and active monitors m0, m1, the first step gives m0 to B and the
          // second gives m1 to A.
          SLWOutDevice* output = set[set.size() - 1 - k];
          OSDisplayDevice* entry = FindMonitorEntry(output, *active[k], true);
          if (entry != nullptr) Mark(output, entry, 1);
          // Keeps the later outputs of the set from being resolved a second time when the outer
          // loop reaches them.
          done.push_back(output);
        }
      } else {
        for (int32_t i = 0; i < a->monitorDevices.count; ++i) {
          if (IsActiveEntry(a->monitorDevices.data[i])) {
            // The monitors cannot be shared out one to one, so the first active one is taken and
            // kind 0 marks the choice as uncertain.
            Mark(a, &a->monitorDevices.data[i], 0);
            break;
          }
        }
      }
    } else {
      // A sibling output of the same adapter without monitor record shows this one's monitor.
      for (SLWOutDevice* other = adapters->head; other != nullptr; other = other->next) {
        if (other == a || excluded(other) || other->pMonitor != nullptr ||
            other->qActiveMonitors != 1 || !SameWide(other->device.DeviceID, a->device.DeviceID)) {
          continue;
        }
        OSDisplayDevice* moved = nullptr;
        for (int32_t i = 0; i < other->monitorDevices.count; ++i) {
          if (IsActiveEntry(other->monitorDevices.data[i])) moved = &other->monitorDevices.data[i];
        }
        if (moved == nullptr) continue;
        // Searches inactive entries too, because this output has no active monitor; an existing
        // entry is reused before a copy is appended.
        OSDisplayDevice* own = FindMonitorEntry(a, *moved, false);
        if (own == nullptr) {
          try {
            own = a->monitorDevices.PushBackAddress(*moved);
          } catch (const std::bad_alloc&) {
            own = nullptr;
          }
          if (own == nullptr) break;
        }
        own->desc.StateFlags |= kDisplayDeviceActive;
        own->iState = 1;
        a->qSelectedMonitors += 1;
        a->qActiveMonitors += 1;
        a->bSelected = 2;
        // The sibling's entry may have moved with the append: find it again.
        for (int32_t i = 0; i < other->monitorDevices.count; ++i) {
          OSDisplayDevice& e = other->monitorDevices.data[i];
          if (IsActiveEntry(e) && SameWide(e.desc.DeviceID, own->desc.DeviceID)) {
            // The monitor now counts for this output alone, so the flag and the count of the
            // sibling are lowered together.
            e.desc.StateFlags &= ~kDisplayDeviceActive;
          }
        }
        other->qActiveMonitors -= 1;
        done.push_back(other);
        break;
      }
    }
  }
  // Without identification data the marks above stand, and the monitor records keep the sizes and
  // names they had.
  if (identification == nullptr || identification->bFound == 0) return;
  for (SLWOutDevice* a = adapters->head; a != nullptr; a = a->next) {
    if (a->pMonitor == nullptr) continue;
    const OSDisplayDevice* marked = FirstMarked(a);
    if (marked == nullptr) continue;
    const SLWMonitorRecord* entry = FindOutputDisplayById(identification, marked->desc.DeviceID);
    if (entry == nullptr) continue;
    SLWMonitorModeRecord* monitor = a->pMonitor;
    const bool edid = entry->bValid != 0 && (entry->fEdid & kEdidParsed) != 0;
    const bool sized = entry->qMaxWidthCm >= 1 && entry->qMaxHeightCm >= 1;
    // Set to 1 only when the EDID was parsed but gives no usable size; with no parsed EDID it is 0
    // and the size words are left alone, so 0 by itself does not promise a size.
    monitor->reserved[kMonitorNoSizeWord] = edid && !sized ? 1 : 0;
    if (edid && sized) {
      // Centimetres become millimetres: 52 is stored as 520.
      monitor->reserved[kMonitorWidthWord] = static_cast<uint32_t>(entry->qMaxWidthCm) * 10;
      monitor->reserved[kMonitorHeightWord] = static_cast<uint32_t>(entry->qMaxHeightCm) * 10;
    }
    if (edid && (entry->fEdid & kEdidMonitorName) != 0) {
      std::memcpy(monitor->szMonitorName, entry->monitorName, sizeof(monitor->szMonitorName));
    }
  }
}

}  // namespace lw
