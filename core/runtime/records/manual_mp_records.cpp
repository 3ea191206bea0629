#include "core/runtime/records/manual_mp_records.h"

#include <cstring>

#include "core/runtime/records/calib_session_records.h"
#include "core/runtime/records/session_records.h"

namespace lw {

void SLWManualMPEntry::Reset() {
  iIndex = -1;
  std::memset(area, 0, sizeof(area));
  device.Reset();
  std::memset(szName, 0, sizeof(szName));
  processKind = 39;
  iIndex2 = -1;
}

void SLWManualMPEntry::CopyFrom(const SLWManualMPEntry& other) {
  iIndex = other.iIndex;
  std::memcpy(area, other.area, sizeof(area));
  device.CopyFrom(other.device);
  std::memcpy(szName, other.szName, sizeof(szName));
  processKind = other.processKind;
  iIndex2 = other.iIndex2;
}

void SLWManualMPEntry::InitFromArea(int32_t index, const int32_t* rect, SLWManualMPEntry* entry,
                                    const SLWDeviceInfo* source) {
  if (entry == nullptr || rect == nullptr) return;
  entry->iIndex = index;
  for (int i = 0; i < 4; ++i) entry->area[i] = static_cast<float>(rect[i]);
  if (source != nullptr) {
    entry->device.CopyFrom(*source);
  } else {
    entry->device.Reset();
  }
  std::memset(entry->szName, 0, sizeof(entry->szName));
  entry->processKind = 39;
  entry->iIndex2 = -1;
}

void SLWManualMPEntry::InitFromRemoteDisplay(int32_t index, const SLWRemoteDisplayEntry* remote,
                                             SLWManualMPEntry* entry, const char* name) {
  if (entry == nullptr) return;
  entry->iIndex = index;
  entry->area[0] = 0.0f;
  entry->area[1] = 0.0f;
  entry->device.Reset();
  DeviceInfoFromRemoteDisplay(&entry->device, remote);
  entry->area[2] = remote != nullptr ? static_cast<float>(remote->width) : 0.0f;
  entry->area[3] = remote != nullptr ? static_cast<float>(remote->height) : 0.0f;
  std::memset(entry->szName, 0, sizeof(entry->szName));
  if (name != nullptr) {
    std::memcpy(entry->szName, name, strnlen(name, sizeof(entry->szName) - 1));
  }
  entry->processKind = 39;
  entry->iIndex2 = -1;
}

void SLWManualMPPreset::ResetHeader() {
  const SLWManualMPPreset defaults;
  bValid = defaults.bValid;
  std::memcpy(iWords, defaults.iWords, sizeof(iWords));
  contentRatio = defaults.contentRatio;
  cameraRatio = defaults.cameraRatio;
  std::memcpy(margins, defaults.margins, sizeof(margins));
  gridColumns = defaults.gridColumns;
  gridRows = defaults.gridRows;
  std::memcpy(iWords2, defaults.iWords2, sizeof(iWords2));
  entry.Reset();
  headerSize = defaults.headerSize;
}

void SLWManualMPPreset::Reset() {
  ResetHeader();
  entries.count = 0;
}

void SLWManualMPPreset::Clear() {
  ResetHeader();
  FreeEntries();
}

int SLWManualMPPreset::Assign(const SLWManualMPPreset* source, SLWManualMPPreset* preset) {
  if (preset == nullptr) return 0;
  if (source == nullptr) {
    preset->Reset();
    return 1;
  }
  return AssignFrom(source, preset);
}

int SLWManualMPPreset::AssignFrom(const SLWManualMPPreset* source, SLWManualMPPreset* preset) {
  if (preset == nullptr || source == nullptr) return 0;
  if (source == preset) return 1;
  if (AssignArray(&preset->entries, &source->entries) != 1) return 0;
  preset->bValid = source->bValid;
  std::memcpy(preset->iWords, source->iWords, sizeof(preset->iWords));
  preset->contentRatio = source->contentRatio;
  preset->cameraRatio = source->cameraRatio;
  std::memcpy(preset->margins, source->margins, sizeof(preset->margins));
  preset->gridColumns = source->gridColumns;
  preset->gridRows = source->gridRows;
  std::memcpy(preset->iWords2, source->iWords2, sizeof(preset->iWords2));
  preset->entry.CopyFrom(source->entry);
  preset->headerSize = source->headerSize;
  return 1;
}

int SwapManualMPEntries(int32_t a, int32_t b, SLWManualMPEntryArray* entries) {
  if (entries == nullptr || a < 0 || b < 0 || a >= entries->count || b >= entries->count) {
    return 0;
  }
  if (a == b) return 1;
  SLWManualMPEntry saved;
  saved.CopyFrom(entries->data[a]);
  entries->data[a].CopyFrom(entries->data[b]);
  entries->data[b].CopyFrom(saved);
  return 1;
}

}  // namespace lw
