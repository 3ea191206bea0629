/*
 * Keeps a list of calibration copies with their state and turns it into the flat block a front end
 * reads. Adding copies the caller's record into a heap entry, names it if it has no display name,
 * and hands it to the list. The export walks the list in order, fills one fixed-size record per
 * entry and sums up the result in the init buffer. The changed flag links the two: every add with
 * a list sets it, and without it the export leaves an empty summary.
 */
#include "core/imaging/records/calib_set_list.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/imaging/records/calib_set_lookups.h"
#include "core/runtime/base/fixed_text.h"

namespace lw {

namespace {

constexpr ELWUMA_GUICtrlTyp kChangeInfoCtrlType = 21;

// Widens byte by byte through unsigned char, so that a byte above 127 does not sign-extend. At
// most N - 1 characters are taken, and the rest of the field is zeroed, which also terminates it.
template <size_t N>
void CopyAsciiText(char16_t (&target)[N], const char* source) {
  size_t n = 0;
  for (; n + 1 < N && source[n] != 0; ++n) target[n] = static_cast<unsigned char>(source[n]);
  for (size_t i = n; i < N; ++i) target[i] = 0;
}

// A copied compound without a display name takes its compound name, else a generated one.
void NameUnnamedCopy(SLWCalibCompound* copy) {
  if (copy->PrjInfo.descStr[0] != 0) return;
  if (copy->name[0] != 0) {
    CopyWideText(copy->PrjInfo.descStr, copy->name, std::size(copy->name));
    return;
  }
  char text[64];
  const uint32_t flags = copy->MethDesc.fExtCalib;
  // The super flag is tested first, so a record carrying both flags is named by its
  // superCompoundID.
  if ((flags & kExtCalibSuperCompound) != 0) {
    std::snprintf(text, sizeof text, "Super Compound %i", copy->superCompoundID);
  } else if ((flags & kExtCalibDisplayCompound) != 0) {
    std::snprintf(text, sizeof text, "Display Compound %i", copy->compoundID);
  } else {
    std::snprintf(text, sizeof text, "unknown device");
  }
  CopyAsciiText(copy->PrjInfo.descStr, text);
}

void FillChangeInfo(SLWCalibSetChangeInfo* info, const SLWCalibSetListEntry& entry) {
  // Clearing first leaves the fields not set below at their defaults: empty path, selection -1,
  // reserved words 0.
  ClearCalibSetChangeInfo(info);
  const SLWCalibCompound& c = entry.compound;
  CopyWideText(info->name, c.PrjInfo.descStr, std::size(c.PrjInfo.descStr));
  info->setId = entry.setId;
  info->state = entry.stateFlags;
  info->width = c.PrjInfo.rDimW;
  info->height = c.PrjInfo.rDimH;
  info->tCorrGeom = c.MethDesc.tCorrGeom;
  info->tCorrColor = c.MethDesc.tCorrColor;
  info->tCorrAmb = c.MethDesc.tCorrAmb;
  info->tTexMapping = c.MethDesc.tTexMapping;
  info->fExtCorrColor = c.MethDesc.fExtCorrColor;
  info->fExtCalib = c.MethDesc.fExtCalib;
  info->compoundID = c.compoundID;
  info->superCompoundID = c.superCompoundID;
  // The 64-bit time is split into low and high words: 0x0000000100000002 becomes {2, 1}.
  info->timeStamp[0] = static_cast<uint32_t>(entry.timeSecond);
  info->timeStamp[1] = static_cast<uint32_t>(entry.timeSecond >> 32);
  info->resID = c.PrjInfo.resID;
  info->deviceWord = c.PrjInfo.iWord0;
  info->kind = CompoundKind(&c);
  info->tmCreated = c.tmCreated;
  info->value = entry.value;
}

}  // namespace

// Also nulls both links without touching the neighbours, so it suits an entry that is in no list.
void SLWCalibSetListEntry::Clear() {
  bFilled = 0;
  value = 0;
  setId = 0;
  stateFlags = 0;
  compound = SLWCalibCompound();
  timeFirst = 0;
  timeSecond = 0;
  payloadSize = kCalibSetListEntryPayload;
  next = nullptr;
  previous = nullptr;
}

bool SLWCalibSetListEntry::CopyFrom(const SLWCalibSetListEntry& other) {
  if (&other == this) return true;
  bFilled = other.bFilled;
  value = other.value;
  setId = other.setId;
  stateFlags = other.stateFlags;
  compound = other.compound;
  timeFirst = other.timeFirst;
  timeSecond = other.timeSecond;
  return true;
}

// The three words are copied before the entries, so a failed copy returns 0 with the destination
// already holding the source's words.
int SLWCalibSetList::Assign(SLWCalibSetList* destination, const SLWCalibSetList* source) {
  if (destination == nullptr || source == nullptr) return 0;
  if (destination == source) return 1;
  destination->bChanged = source->bChanged;
  destination->failures = source->failures;
  destination->word = source->word;
  try {
    return destination->entries.Assign(source->entries) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void ClearCalibSetList(SLWCalibSetList* list, bool full) {
  if (list == nullptr) return;
  // Without full, the changed flag and failure count outlive the entries, so a later export still
  // reports those failures.
  list->entries.Clear();
  if (full) {
    list->bChanged = 0;
    list->failures = 0;
    list->word = 0;
  }
}

int AddCalibSetListEntry(const SLWCalibCompound* compound, SLWCalibSetList* list, int32_t setId,
                         uint64_t timeFirst, uint64_t timeSecond, int32_t stateFlags,
                         int32_t value) {
  if (list == nullptr) return 0;
  // Set before anything can fail, so that the export also reports a list whose adds all failed.
  list->bChanged = 1;
  if (compound == nullptr) return 0;
  // The nothrow form turns exhausted memory into a counted failure and -1 instead of an exception.
  auto* entry = new (std::nothrow) SLWCalibSetListEntry();
  if (entry == nullptr) {
    ++list->failures;
    return -1;
  }
  entry->bFilled = 1;
  entry->value = value;
  entry->setId = setId;
  entry->stateFlags = stateFlags;
  entry->compound = *compound;
  entry->timeFirst = timeFirst;
  entry->timeSecond = timeSecond;
  // Works on the list's own copy; the caller's record keeps its empty name.
  NameUnnamedCopy(&entry->compound);
  list->entries.PushBack(entry);
  return 1;
}

int MarkCalibSetEntry(SLWCalibSetList* list, int32_t index) {
  if (list == nullptr) return 0;
  SLWCalibSetListEntry* entry = list->entries.GetAt(index);
  if (entry == nullptr) return 0;
  // 0x4 is not among the clean bits, so a marked entry drops out of the export's cleanCount.
  entry->stateFlags |= 0x4;
  return 1;
}

void ClearCalibSetChangeInfo(SLWCalibSetChangeInfo* info) {
  std::memset(info, 0, sizeof *info);
  // Zero counts as a real id, so "none" has to be -1.
  info->resID = -1;
  info->selection[0] = -1;
  info->selection[1] = -1;
  info->compoundID = -1;
  info->superCompoundID = -1;
}

int CalibSetListToCtrlData(SLWUMA_GUICtrlData* block, const SLWCalibSetList* list) {
  if (block == nullptr) return 0;
  constexpr uint32_t kSummarySize = sizeof(SLWCalibSetChangeSummary);
  if (block->initBuffer == nullptr || block->initSize != kSummarySize) {
    FreeCtrlDataBuffer(block->initBuffer);
    // The size drops to 0 before the allocation, so a failure does not leave a null buffer with a
    // stale size.
    block->initSize = 0;
    block->initBuffer = AllocCtrlDataBuffer(kSummarySize);
    if (block->initBuffer == nullptr) return -1;
    block->initSize = kSummarySize;
  }
  block->type = kChangeInfoCtrlType;
  SLWCalibSetChangeSummary summary{};
  // An all-zero summary goes in first: the early returns below then leave a count of 0, which
  // readers take as no sets.
  std::memcpy(block->initBuffer, &summary, kSummarySize);
  DestroyGUICtrlWorkBuffer(block);
  if (list == nullptr || list->bChanged == 0) return 1;
  const uint32_t count = static_cast<uint32_t>(list->entries.Count());
  // The count can be 0 in a changed list, for instance after failed adds only. No work buffer is
  // made then, the loop does not run, and the failure count still reaches the summary.
  if (count != 0 &&
      CreateGUICtrlWorkBuffer(block, count * sizeof(SLWCalibSetChangeInfo), nullptr) != 1) {
    return -1;
  }
  uint8_t* out = block->workBuffer;
  for (const SLWCalibSetListEntry* e = list->entries.head; e != nullptr; e = e->next) {
    SLWCalibSetChangeInfo info;
    FillChangeInfo(&info, *e);
    std::memcpy(out, &info, sizeof info);
    out += sizeof info;
    // State 0 or 0x90 (0x80 | 0x10) counts as clean; 0x94 does not, because bit 0x4 remains after
    // masking.
    if ((e->stateFlags & ~kCalibSetCleanStateBits) == 0) ++summary.cleanCount;
  }
  summary.failures = list->failures;
  summary.count = static_cast<int32_t>(count);
  summary.word = list->word;
  // Written last, once the loop has finished cleanCount and the entries are in place.
  std::memcpy(block->initBuffer, &summary, kSummarySize);
  return 1;
}

}  // namespace lw
