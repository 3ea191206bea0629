/*
 * Keeps what is known of one remote core and answers lookups on it, chiefly over a display list
 * held as raw control-data buffers. The entry count comes from the init buffer and the entries
 * from the work buffer, so the lookups go through DisplayCount and Display, which bound one by the
 * other. UpdateDisplayList replaces the list and then brings the separately stored selection into
 * line with it. BuildRemoteCalibs turns the entries marked selected in the list into export
 * calibrations, which FindCalibByDisplay searches afterwards, so it has to run again when the list
 * or the compounds change.
 */
#include "core/imaging/records/remote_core.h"

#include <cstring>
#include <new>

#include "core/imaging/records/calib_set_filters.h"

namespace lw {

namespace {

// Where a kind-4 entry keeps the calibration's start.
constexpr size_t kEntryStampAt = offsetof(SLWRemoteDisplayEntry, further);
// The stamp is copied over this field byte for byte, so a size mismatch would overrun it or leave
// part of it stale.
static_assert(sizeof(SLWRemoteDisplayEntry::further) == sizeof(lwos::SYSTEMTIME));

// Both words are needed: entries with the same index but different kinds are different entries.
bool SameDisplay(const SLWRemoteDisplayEntry& a, const SLWRemoteDisplayEntry& b) {
  return a.resID == b.resID && a.tKind == b.tKind;
}

// Counting and collecting share this test, so the number reserved for a selection matches the
// number appended.
bool IsSelectable(const SLWRemoteDisplayEntry& entry) {
  return entry.bSelected != 0 && entry.tKind == kRemoteEntryDisplay && entry.resID >= 0;
}

}  // namespace

lwos::SYSTEMTIME RemoteEntryTimeStamp(const SLWRemoteDisplayEntry& entry) {
  lwos::SYSTEMTIME stamp;
  std::memcpy(&stamp, reinterpret_cast<const uint8_t*>(&entry) + kEntryStampAt, sizeof(stamp));
  return stamp;
}

void SetRemoteEntryTimeStamp(SLWRemoteDisplayEntry* entry, const lwos::SYSTEMTIME& stamp) {
  std::memcpy(reinterpret_cast<uint8_t*>(entry) + kEntryStampAt, &stamp, sizeof(stamp));
}

SLWRemoteCore::SLWRemoteCore() {
  tasks.Init();
  codes.Init();
  selected.Init();
  compounds.Init();
  ResetHeader();
}

// The clearing has to come first, since it would otherwise wipe the -1 and 44 words. It also
// zeroes bValid, so the display lookups find nothing until that word is set again.
void SLWRemoteCore::ResetHeader() {
  std::memset(&header, 0, sizeof(header));
  header.index = -1;
  header.interactionType = 44;
  for (int32_t& i : header.indices) i = -1;
}

void SLWRemoteCore::Release() {
  tasks.Reserve(0, false);
  codes.Reserve(0, false);
  selected.Reserve(0, false);
  compounds.Reserve(0, false);
  calibs.Clear();
  FreeGUICtrlData(&displayList);
}

int SLWRemoteCore::HasDisplayList() const {
  return header.bValid != 0 && displayList.initBuffer != nullptr &&
                 displayList.workBuffer != nullptr && displayList.type == kGUICtrlTypeRemoteDisplays
             ? 1
             : 0;
}

int32_t SLWRemoteCore::DisplayCount() const {
  // The count is the second 32-bit word of the init buffer, hence at least 8 bytes are required
  // before it is read.
  if (HasDisplayList() != 1 || displayList.initSize < 2 * sizeof(int32_t)) return 0;
  int32_t count;
  std::memcpy(&count, displayList.initBuffer + sizeof(int32_t), sizeof(count));
  // A count the work buffer cannot hold is cut to what it holds.
  const uint32_t held = displayList.workSize / sizeof(SLWRemoteDisplayEntry);
  // Negative counts must be caught before the unsigned comparison, where -1 would become
  // 4294967295 and be cut to the full capacity. With 420-byte entries and a work buffer of 1000
  // bytes, held is 2: a count of 5 gives 2, a count of -1 gives 0.
  if (count < 0) return 0;
  return static_cast<uint32_t>(count) > held ? static_cast<int32_t>(held) : count;
}

// The pointer leads into the list's work buffer, so it must not be kept across UpdateDisplayList
// or Release.
const SLWRemoteDisplayEntry* SLWRemoteCore::Display(int32_t i) const {
  if (i < 0 || i >= DisplayCount()) return nullptr;
  return reinterpret_cast<const SLWRemoteDisplayEntry*>(displayList.workBuffer) + i;
}

int SLWRemoteCore::FindTaskById(SLWTaskEntry** entry, int32_t id) {
  *entry = nullptr;
  // A negative id finds nothing, even if a task carries the same negative word.
  if (id < 0) return 0;
  for (SLWTaskEntry& task : tasks) {
    if (task.secondId == id) {
      *entry = &task;
      return 1;
    }
  }
  return 0;
}

int SLWRemoteCore::FindTaskByAgent(SLWTaskEntry** entry, int32_t agentId) {
  int32_t index = -1;
  const int found = IndexOfTaskByAgent(&index, agentId);
  *entry = found == 1 ? &tasks[index] : nullptr;
  return found;
}

int SLWRemoteCore::IndexOfTaskByAgent(int32_t* index, int32_t agentId) const {
  for (int32_t i = 0; i < tasks.count; ++i) {
    if (tasks[i].agentNumber == agentId) {
      *index = i;
      return 1;
    }
  }
  *index = -1;
  return 0;
}

int SLWRemoteCore::IndexOfCode(int32_t* index, int32_t code) const {
  *index = -1;
  if (code < 0 || code > kMostRemoteCode) return 0;
  for (int32_t i = 0; i < codes.count; ++i) {
    if (codes[i] == code) {
      *index = i;
      return 1;
    }
  }
  return 0;
}

int SLWRemoteCore::FindDisplayByStamp(const SLWRemoteDisplayEntry** entry,
                                      const lwos::FILETIME& stamp) const {
  *entry = nullptr;
  const int32_t count = DisplayCount();
  for (int32_t i = 0; i < count; ++i) {
    const SLWRemoteDisplayEntry* candidate = Display(i);
    if (candidate->tKind != kRemoteEntryCalibration || candidate->resID < 0) continue;
    const lwos::SYSTEMTIME time = RemoteEntryTimeStamp(*candidate);
    lwos::FILETIME converted{};
    // An entry whose stamp is not a valid calendar time is passed over, not treated as a failure.
    if (!lwos::SystemTimeToFileTime(&time, &converted)) continue;
    // Entry stamps have millisecond resolution while a FILETIME counts 100 ns units, so a stamp
    // that is not a multiple of 10000 units matches no entry.
    if (lwos::FileTimeToUint64(converted) == lwos::FileTimeToUint64(stamp)) {
      *entry = candidate;
      return 1;
    }
  }
  return 0;
}

// The entry is written on either outcome, and its selected word plays no part in the match.
int SLWRemoteCore::FindDisplay(int32_t index, SLWRemoteDisplayEntry* entry, int32_t kind) const {
  const int32_t count = DisplayCount();
  for (int32_t i = 0; i < count; ++i) {
    const SLWRemoteDisplayEntry* candidate = Display(i);
    if (candidate->resID == index && candidate->tKind == kind) {
      std::memcpy(static_cast<void*>(entry), candidate, sizeof(*entry));
      return 1;
    }
  }
  std::memset(static_cast<void*>(entry), 0, sizeof(*entry));
  entry->Reset();
  return 0;
}

int32_t SLWRemoteCore::CountSelectedDisplays() const {
  int32_t n = 0;
  const int32_t count = DisplayCount();
  for (int32_t i = 0; i < count; ++i) n += IsSelectable(*Display(i)) ? 1 : 0;
  return n;
}

int SLWRemoteCore::CollectSelectedDisplays(SLWRemoteDisplayArray* out) const {
  out->count = 0;
  if (HasDisplayList() != 1) return 0;
  const int32_t count = DisplayCount();
  for (int32_t i = 0; i < count; ++i) {
    const SLWRemoteDisplayEntry& entry = *Display(i);
    if (!IsSelectable(entry)) continue;
    bool added = false;
    try {
      added = out->PushBack(entry) == 1;
    } catch (const std::bad_alloc&) {
    }
    // An append that throws and one that reports failure are handled alike: the caller gets the
    // whole selection or an empty one, not a part.
    if (!added) {
      out->count = 0;
      return 0;
    }
  }
  return 1;
}

// A list of another type counts as an empty selection and gives 1, but a type-34 list that is
// otherwise unusable still gives 0 through CollectSelectedDisplays.
int SLWRemoteCore::CopySelectedDisplays(SLWRemoteDisplayArray* out) const {
  out->count = 0;
  if (displayList.type != kGUICtrlTypeRemoteDisplays) return 1;
  const int32_t n = CountSelectedDisplays();
  try {
    if (n > 0 && out->Reserve(static_cast<uint32_t>(n), false) != 1) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return CollectSelectedDisplays(out);
}

int SLWRemoteCore::UpdateDisplayList(const SLWUMA_GUICtrlData* block) {
  const auto unusable = [&] {
    FreeGUICtrlData(&displayList);
    selected.count = 0;
    return 0;
  };
  if (block == nullptr || block->type != kGUICtrlTypeRemoteDisplays ||
      block->initBuffer == nullptr || block->initSize < 2 * sizeof(int32_t) ||
      !IsValidGUICtrlData(*block)) {
    return unusable();
  }
  int32_t count;
  std::memcpy(&count, block->initBuffer + sizeof(int32_t), sizeof(count));
  // The product is formed in 64 bits: 10300000 entries of 420 bytes are 4326000000 bytes, which 32
  // bits would wrap to 31032704 and might let pass.
  if (count < 0 || static_cast<uint64_t>(count) * sizeof(SLWRemoteDisplayEntry) > block->workSize) {
    return unusable();
  }
  if (CopyGUICtrlData(&displayList, block) != 1) return unusable();
  // This count goes through HasDisplayList, so it is 0 while the header's valid word is unset,
  // although the selection below is refreshed all the same.
  selectedCount = CountSelectedDisplays();
  // The new entries themselves: the node need not be in use for its list to be replaced.
  const auto* entries = reinterpret_cast<const SLWRemoteDisplayEntry*>(displayList.workBuffer);
  int result = 1;
  // The index advances only past an entry that stays. After a removal another entry may stand at
  // i, and stepping on would skip it.
  for (int32_t i = 0; i < selected.count;) {
    const SLWRemoteDisplayEntry* fresh = nullptr;
    for (int32_t j = 0; j < count && fresh == nullptr; ++j) {
      if (SameDisplay(entries[j], selected[i])) fresh = &entries[j];
    }
    if (fresh != nullptr) {
      std::memcpy(static_cast<void*>(&selected[i]), fresh, sizeof(*fresh));
      ++i;
    } else if (selected.RemoveAt(i) != 1) {
      // An entry that could not be removed is stepped over; without the increment the loop would
      // try it forever.
      result = 0;
      ++i;
    }
  }
  return result;
}

int BuildCalibsOfDisplays(SLWList<SLWExportCalib>* calibs, const SLWCalibCompound* compounds,
                          int32_t count, const SLWDisplayIdArray* ids, int32_t* error) {
  calibs->Clear();
  // Having nothing to build counts as success, so callers tell it from a real result by the error
  // word, not by the return value.
  if (ids->count == 0 || count <= 0) {
    *error = 1;
    return 1;
  }
  try {
    for (int32_t i = 0; i < count; ++i) {
      if (CountSetDisplaysInList(&compounds[i], ids, nullptr) != 1) continue;
      auto* calib = new SLWExportCalib();
      calib->compound = compounds[i];
      calibs->PushBack(calib);
    }
  } catch (const std::bad_alloc&) {
    // Calibrations already added are dropped, so a failure does not leave a partial list behind.
    calibs->Clear();
    *error = 43;
    return 0;
  }
  *error = 0;
  return 1;
}

const SLWExportCalib* FindCalibOfDisplay(const SLWList<SLWExportCalib>& calibs,
                                         SLWDisplayIdArray* ids, int32_t displayId) {
  for (const SLWExportCalib* calib = calibs.head; calib != nullptr; calib = calib->next) {
    // Each candidate's display ids are collected into ids, so on a match it already holds those of
    // the compound found. That is also why it must be emptied after a search without a match.
    if (CollectCompoundDisplayIds(ids, &calib->compound) != 1) continue;
    for (int32_t id : *ids) {
      if (id == displayId) return calib;
    }
  }
  ids->count = 0;
  return nullptr;
}

int SLWRemoteCore::BuildRemoteCalibs(int32_t* error) {
  calibs.Clear();
  SLWRemoteDisplayArray chosen;
  chosen.Init();
  // Failure here includes a missing or unusable display list, which is thus reported as error 43,
  // whereas a usable list with nothing selected reaches BuildCalibsOfDisplays and gives error 1.
  if (CollectSelectedDisplays(&chosen) != 1) {
    *error = 43;
    return 0;
  }
  SLWDisplayIdArray ids;
  ids.Init();
  for (const SLWRemoteDisplayEntry& entry : chosen) {
    if (ids.PushBack(entry.resID) != 1) {
      *error = 43;
      return 0;
    }
  }
  return BuildCalibsOfDisplays(&calibs, compounds.data, compounds.count, &ids, error);
}

int SLWRemoteCore::FindCalibByDisplay(SLWExportCalib** record, SLWDisplayIdArray* ids,
                                      int32_t displayId) {
  // The list is this node's own: the record found may be changed through it.
  *record = const_cast<SLWExportCalib*>(FindCalibOfDisplay(calibs, ids, displayId));
  return *record != nullptr ? 1 : 0;
}

}  // namespace lw
