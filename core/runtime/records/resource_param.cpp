/*
 * Builds, copies and searches the resource entries of pipe nodes and keeps them in step with a
 * presenter's sources. A sync first marks all entries of its kind unused, then finds or appends
 * one entry per used source and marks it used again. Entries are never removed by a sync, so their
 * indices and settings survive while a source is switched off. Parameter groups are worked out
 * from an entry's resource, device kind and class, so those must be set before SetAvailableParams
 * runs.
 */
#include "core/runtime/records/resource_param.h"

#include <cstring>
#include <new>

#include "core/runtime/base/fixed_text.h"

#include "core/runtime/records/option_records.h"

namespace lw {

void InitResourceParamEntry(ResourceParam* entry) {
  *entry = ResourceParam();
}

SLWResourceParam::SLWResourceParam() {
  InitResourceRecord(this);
}

void InitResourceRecord(SLWResourceParam* node) {
  ClearResourceRecord(node);
  node->dataSize = kResourceParamFixedSize;
  node->entries.Init();
  node->next = nullptr;
  node->previous = nullptr;
}

// Touches only the fixed part: entries, dataSize and the list links keep their values.
void ClearResourceRecord(SLWResourceParam* node) {
  std::memset(&node->fixed, 0, sizeof(node->fixed));
  node->fixed.uidPipe = -1;
  node->fixed.iRunWord1 = 0;
  node->fixed.iRunWord2 = 4;
  node->fixed.iRunIndex = -1;
}

void FreeResourceRecord(SLWResourceParam* node) {
  node->entries.Reserve(0, false);
  ClearResourceRecord(node);
}

int SLWResourceParam::Assign(const SLWResourceParam* source, SLWResourceParam* target) {
  if (source == target) return 1;
  if (source == nullptr) {
    FreeResourceRecord(target);
    return 1;
  }
  try {
    // The entries are copied first because this is the step that can run out of memory; on failure
    // the fixed part has not been changed yet. The links are not copied, so target keeps its place
    // in its own list.
    if (target->entries.Assign(source->entries) != 1) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  target->fixed = source->fixed;
  target->dataSize = source->dataSize;
  return 1;
}

void SLWPresentStartList::Free() {
  nodes.Clear();
  iWord0 = 0;
}

void FreeResourceList(SLWPresentStartList* list) {
  if (list != nullptr) list->Free();
}

int32_t AvailableParamsMask(const ResourceParam& entry) {
  if (entry.tResource != kResourceInput) return 0;
  // Tested before the range check below, which would also match a capture device and give it only
  // crop and content cache. Class 1 yields 0x37, the other input kinds 0x21.
  if (entry.tDevice == kResourceDeviceCapture && entry.tDevClass == 1) {
    return kParamGroupCrop | kParamGroupPartial | kParamGroupCaptureCard | kParamGroupUpscaling |
           kParamGroupContentCache;
  }
  if (entry.tDevice >= 0 && entry.tDevice <= kResourceDeviceCapture) {
    return kParamGroupCrop | kParamGroupContentCache;
  }
  return 0;
}

void SetAvailableParams(ResourceParam* entry) {
  if (entry == nullptr) return;
  entry->fParamAvailable = AvailableParamsMask(*entry);
  if ((entry->fParamAvailable & kParamGroupPartial) != 0) {
    entry->fPartialParamSel = 1;
    entry->fParamSet |= kParamGroupPartial;
  }
  // One non-zero dimension is enough to fill the group; with both 0 the entry's upscaling fields
  // and its fParamSet bit stay as they were.
  const SLWVRGBapiOptions& capture = GlobalVRGBapiOptions;
  if ((entry->fParamAvailable & kParamGroupUpscaling) != 0 &&
      (capture.preferedOutputWidth != 0 || capture.preferedOutputHeight != 0)) {
    entry->bAllowUpscaling = capture.bAllowUpscaling;
    entry->dimMaxX = capture.preferedOutputWidth;
    entry->dimMaxY = capture.preferedOutputHeight;
    entry->fParamSet |= kParamGroupUpscaling;
  }
  if ((entry->fParamAvailable & kParamGroupContentCache) != 0) {
    const SLWContentCacheParam cache = CurrentContentCacheOptions();
    entry->qCntCacheFramesMin = cache.qFramesMin;
    entry->fCntCacheFrameDelayGet = static_cast<float>(cache.fDelayTimeGet);
    entry->fParamSet |= kParamGroupContentCache;
  }
}

int FindFirstResource(int32_t* index, const SLWResourceParam* node, int32_t tResource) {
  if (index != nullptr) *index = -1;
  if (node == nullptr) return 0;
  for (int32_t i = 0; i < node->entries.count; ++i) {
    const ResourceParam& entry = node->entries[i];
    if (entry.bUsed != 0 && entry.tResource == tResource) {
      if (index != nullptr) *index = i;
      return 1;
    }
  }
  return 0;
}

int FindResourceMode(int32_t* index, const SLWResourceParam* node, int32_t uid, int32_t tResource) {
  if (index != nullptr) *index = -1;
  if (node == nullptr) return 0;
  for (int32_t i = 0; i < node->entries.count; ++i) {
    const ResourceParam& entry = node->entries[i];
    // bUsed is not looked at, unlike in FindFirstResource, so a sync can find an entry it has just
    // disabled and does not append a duplicate.
    if (entry.uid == uid && entry.tResource == tResource) {
      if (index != nullptr) *index = i;
      return 1;
    }
  }
  return 0;
}

int32_t CountUsedInputs(const SLWResourceParam* node) {
  if (node == nullptr) return 0;
  int32_t n = 0;
  for (const ResourceParam& entry : node->entries) {
    n += entry.bUsed != 0 && entry.tResource == kResourceInput ? 1 : 0;
  }
  return n;
}

int32_t CountUsedEntries(const SLWResourceParam* node) {
  if (node == nullptr) return 0;
  int32_t n = 0;
  for (const ResourceParam& entry : node->entries) n += entry.bUsed != 0 ? 1 : 0;
  return n;
}

void DisableResources(SLWResourceParam* node, int32_t tResource) {
  if (node == nullptr) return;
  for (ResourceParam& entry : node->entries) {
    if (entry.tResource == tResource) entry.bUsed = 0;
  }
}

namespace {

// A new entry with the defaults, tResource and uid, appended; its index or -1.
int32_t AppendEntry(SLWResourceParam* node, int32_t tResource, int32_t uid) {
  ResourceParam fresh;
  fresh.tResource = tResource;
  fresh.uid = uid;
  // Taken before the append, when the count equals the index the new entry will get.
  const int32_t index = node->entries.count;
  try {
    if (node->entries.PushBack(fresh) != 1) return -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return index;
}

// Finds or adds the entry of one used source; its index or -1.
int32_t FindOrAddSourceEntry(SLWResourceParam* node, const SLWPresentSource& source,
                             int32_t tResource) {
  int32_t index = -1;
  if (FindResourceMode(&index, node, source.id, tResource) == 1) return index;
  // The device is used only when its resID matches the source's id; otherwise the entry would be
  // keyed by another number and the next lookup by source id would miss it.
  if (tResource == kResourceInput && source.device != nullptr &&
      source.device->resID == source.id) {
    return AddCaptureResource(node, &index, source.device) == 1 ? index : -1;
  }
  index = AppendEntry(node, tResource, source.id);
  // A fresh entry still has tDevice 5, for which the mask is 0, so no parameter group is offered
  // or filled here.
  if (index >= 0) SetAvailableParams(&node->entries[index]);
  return index;
}

}  // namespace

int AddCaptureResource(SLWResourceParam* node, int32_t* index, const SLWDeviceInfo* device) {
  if (index != nullptr) *index = -1;
  if (node == nullptr || device == nullptr) return 0;
  int32_t found = -1;
  if (FindResourceMode(&found, node, device->resID, kResourceInput) == 1) {
    if (index != nullptr) *index = found;
    return 1;
  }
  const int32_t added = AppendEntry(node, kResourceInput, device->resID);
  if (added < 0) return 0;
  // The reference is taken after the append, since growing the array may move its entries.
  ResourceParam& entry = node->entries[added];
  entry.tDevice = kResourceDeviceCapture;
  entry.tDevClass = device->tDevClass;
  CopyFixedField(entry.uidStr, device->uidStr);
  CopyFixedField(entry.desc, device->descStr);
  // Must follow the device kind and class above, because the mask is computed from them.
  SetAvailableParams(&entry);
  if (index != nullptr) *index = added;
  return 1;
}

int SyncOutputResources(std::span<const SLWPresentSource> sources, SLWResourceParam* node) {
  if (node == nullptr) return 0;
  DisableResources(node, kResourceOutput);
  for (const SLWPresentSource& source : sources) {
    if (source.bUsed == 0) continue;
    const int32_t index = FindOrAddSourceEntry(node, source, kResourceOutput);
    // Entries of this and later sources stay unused after such an early return, as all outputs
    // were disabled at the start.
    if (index < 0) return 0;
    node->entries[index].bUsed = source.bUsed;
    node->entries[index].iDevClassEnum = source.iDevClassEnum;
  }
  return 1;
}

int SyncInputResources(std::span<const SLWPresentSource> sources, SLWResourceParam* node,
                       bool order) {
  if (node == nullptr) return 0;
  DisableResources(node, kResourceInput);
  int32_t used = 0;
  int result = 1;
  for (const SLWPresentSource& source : sources) {
    if (source.bUsed == 0) continue;
    const int32_t index = FindOrAddSourceEntry(node, source, kResourceInput);
    if (index < 0) {
      result = 0;
      // Leaves the loop instead of returning, so that the state bits below still match the inputs
      // handled so far.
      break;
    }
    node->entries[index].bUsed = 1;
    // Unused sources do not take a number: used, unused, used gives the orders 0 and 1.
    if (order) node->entries[index].iOrderEnum = used;
    ++used;
  }
  // With two used inputs 0x10 becomes 0x11, while 0x12 stays because a low bit is already set.
  // With one input 0x12 goes back to 0x10; the higher bits are kept in both cases.
  int32_t& state = node->fixed.InDev_fExtDevState;
  if (used > 1) {
    if ((state & 0xF) == 0) state |= 0x1;
  } else {
    state &= ~0xF;
  }
  return result;
}

int RemapCompoundIds(SLWPresentStartList* list, int32_t offset, SLWArray<ValueIdPair>* map) {
  if (list == nullptr || map == nullptr) return 0;
  for (SLWResourceParam* node = list->nodes.head; node != nullptr; node = node->next) {
    for (ResourceParam& entry : node->entries) {
      // Unused entries are mapped as well, since bUsed is not checked.
      if ((entry.tDevice != kResourceDeviceDisplayCompound &&
           entry.tDevice != kResourceDeviceSuperCompound) ||
          entry.uid < 0) {
        continue;
      }
      int32_t mapped = -1;
      try {
        mapped = map->MapIdWithOffset(entry.uid, offset);
      } catch (const std::bad_alloc&) {
        mapped = -1;
      }
      if (mapped < 0) return 0;
      // Overwrites the number in place, so a second run over the same list would look up the
      // mapped numbers, not the original ones.
      entry.uid = mapped;
    }
  }
  return 1;
}

void SetStartOutputFlags(SLWPresentStartList* list) {
  if (list == nullptr) return;
  if (list->nodes.count == 1) {
    list->nodes.head->fixed.bStartOutput = 1;
    return;
  }
  for (SLWResourceParam* node = list->nodes.head; node != nullptr; node = node->next) {
    // The flag is only ever set here; an unused node keeps whatever bStartOutput it had.
    if (node->fixed.bUsed != 0) node->fixed.bStartOutput = 1;
  }
}

}  // namespace lw
