/*
 * Copies, clears and searches the records that describe display adapters, monitors and display
 * paths. Each CopyFrom returns early for its own record and turns exhausted memory into false, but
 * the outcome of a failure differs: SLWOutDevice keeps its old contents, while the other records
 * are cleared. Some resets only set array counts to 0, others release the storage with Reserve(0,
 * false).
 */
#include "core/runtime/records/device_list_records.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "platform/os/utf_text.h"

namespace lw {

// MonitorAdapter and SetMonitorAdapter keep a pointer in the bytes of iWords, so the field must be
// at least as large as a pointer.
static_assert(sizeof(void*) <= sizeof(SLWMonitorModeRecord::iWords));

// Reads up to length units or the first null, so wide needs no terminator. The result is always
// terminated and padded with zeros; a null wide gives an empty name.
void StoreNarrowName(const char16_t* wide, size_t length, char (&name)[kDisplayNameLength]) {
  std::memset(name, 0, sizeof(name));
  if (wide == nullptr) return;
  size_t units = 0;
  while (units < length && wide[units] != 0) ++units;
  const std::string narrow = lwos::Utf16ToUtf8(std::u16string_view(wide, units));
  // narrow[kept] is the first byte left out. If it is a continuation byte (10xxxxxx), the cut
  // falls inside a character, and the loop below steps back to the lead byte, which is then left
  // out too. A three-byte character with room for two bytes is therefore dropped whole.
  size_t kept = std::min(narrow.size(), sizeof(name) - 1);
  // Never end inside a multi-byte sequence.
  if (kept < narrow.size()) {
    while (kept > 0 && (static_cast<unsigned char>(narrow[kept]) & 0xC0) == 0x80) --kept;
  }
  std::memcpy(name, narrow.data(), kept);
}

void SLWOutDevice::Reset() {
  std::memset(&device, 0, sizeof(device));
  // Set again after the memset, which cleared the size along with the rest.
  device.cb = kDisplayDeviceDescSize;
  index = -1;
  // The arrays are emptied by their counts alone; their storage is not released here.
  modes.count = 0;
  monitorDevices.count = 0;
  qSelectedMonitors = 0;
  qActiveMonitors = 0;
  bSelected = 0;
  pMonitor = nullptr;
  iMonitor = -1;
  std::memset(szName, 0, sizeof(szName));
}

bool SLWOutDevice::CopyFrom(const SLWOutDevice& source) {
  if (&source == this) return true;
  // Both arrays are copied aside first, so a failed copy leaves this record as it was.
  SLWArray<SLWOSDisplayMode> copiedModes;
  MonitorDeviceArray copiedDevices;
  try {
    if (copiedModes.Assign(source.modes) != 1 || copiedDevices.Assign(source.monitorDevices) != 1) {
      return false;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Nothing from here on allocates, so the record cannot end up half copied. The old arrays move
  // into the locals.
  modes.Swap(copiedModes);
  monitorDevices.Swap(copiedDevices);
  device = source.device;
  index = source.index;
  qSelectedMonitors = source.qSelectedMonitors;
  qActiveMonitors = source.qActiveMonitors;
  bSelected = source.bSelected;
  // The address itself is copied, so both records then refer to the same monitor object.
  pMonitor = source.pMonitor;
  iMonitor = source.iMonitor;
  std::memcpy(szName, source.szName, sizeof(szName));
  return true;
}

SLWOutDevice* MonitorAdapter(const SLWMonitorModeRecord& record) {
  SLWOutDevice* adapter = nullptr;
  std::memcpy(&adapter, record.iWords, sizeof(adapter));
  return adapter;
}

void SetMonitorAdapter(SLWMonitorModeRecord* record, const SLWOutDevice* adapter) {
  // Clears the bytes beyond the pointer where iWords is larger than it.
  std::memset(record->iWords, 0, sizeof(record->iWords));
  std::memcpy(record->iWords, &adapter, sizeof(adapter));
}

bool SLWMonitorRecord::HoldsId(const char16_t* id) const {
  // An empty id is refused at once; otherwise it would match an instance whose id is blank.
  if (id == nullptr || id[0] == 0) return false;
  for (const SLWMonitorInstance& instance : instances) {
    int n = 0;
    while (n < kMonitorInstanceIdLength && instance.id[n] != 0 && instance.id[n] == id[n]) ++n;
    // The loop ends at a difference, at the end of the stored id or at the full length. Stored
    // "AB" against "ABC" stops at n = 2 with 'C' left over, so it is no match. At full length the
    // first test decides, and no unit past the stored array is read.
    if (n == kMonitorInstanceIdLength || (instance.id[n] == 0 && id[n] == 0)) return true;
  }
  return false;
}

bool SLWMonitorRecord::CopyFrom(const SLWMonitorRecord& source) {
  if (&source == this) return true;
  try {
    if (edid.Assign(source.edid) != 1 || standardTimings.Assign(source.standardTimings) != 1 ||
        instances.Assign(source.instances) != 1) {
      // The arrays are assigned one by one, so a failure may leave some new and some old; clearing
      // avoids such a mix.
      Clear();
      return false;
    }
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
  // Copies the leading kMonitorRecordSizeWord bytes raw. An array must not be moved into that
  // range, as its data pointer would be overwritten with the source's. The members after this line
  // are copied by name.
  std::memcpy(static_cast<void*>(this), &source, kMonitorRecordSizeWord);
  std::memcpy(modelKey, source.modelKey, sizeof(modelKey));
  bProjector = source.bProjector;
  bSupported = source.bSupported;
  return true;
}

void SLWMonitorRecord::Clear() {
  edid.Reserve(0, false);
  standardTimings.Reserve(0, false);
  instances.Reserve(0, false);
  std::memset(static_cast<void*>(this), 0, kMonitorRecordSizeWord);
  // This and the size word are written after the memset so that it cannot wipe them.
  iActiveInstance = -1;
  iSizeWord = kMonitorRecordSizeWord;
  std::memset(modelKey, 0, sizeof(modelKey));
  bProjector = 0;
  bSupported = 0;
}

bool SLWMonitorList::CopyFrom(const SLWMonitorList& source) {
  if (&source == this) return true;
  try {
    if (!monitors.Assign(source.monitors)) {
      // Clear also sets bValid to 0, so a failed copy does not pass for a valid list.
      Clear();
      return false;
    }
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
  bValid = source.bValid;
  std::memcpy(szName, source.szName, sizeof(szName));
  std::memcpy(iWords, source.iWords, sizeof(iWords));
  return true;
}

// szName and iWords keep their values.
void SLWMonitorList::Clear() {
  monitors.Clear();
  bValid = 0;
}

bool SLWDisplayNameSet::CopyFrom(const SLWDisplayNameSet& source) {
  if (&source == this) return true;
  try {
    if (paths.Assign(source.paths) != 1 || modes.Assign(source.modes) != 1) {
      Clear();
      return false;
    }
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
  tQuery = source.tQuery;
  tTopology = source.tTopology;
  iWord8 = source.iWord8;
  std::memcpy(szName, source.szName, sizeof(szName));
  iWords[0] = source.iWords[0];
  iWords[1] = source.iWords[1];
  return true;
}

// A null source is a request to reset and returns 1. It empties the arrays by count, without
// releasing storage as Clear does, and leaves iWord8, szName and iWords as they were.
int SLWDisplayNameSet::CopyOrReset(const SLWDisplayNameSet* source) {
  if (source != nullptr) return CopyFrom(*source) ? 1 : 0;
  paths.count = 0;
  modes.count = 0;
  tQuery = 0;
  tTopology = kTopologyNone;
  return 1;
}

void SLWDisplayNameSet::Clear() {
  Release();
  tQuery = 0;
  tTopology = kTopologyNone;
}

// Frees both arrays but keeps tQuery and tTopology, which Clear resets as well.
void SLWDisplayNameSet::Release() {
  paths.Reserve(0, false);
  modes.Reserve(0, false);
}

}  // namespace lw
